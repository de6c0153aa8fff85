#pragma once

// The source parser's fixed pattern table, and a matcher for each pattern that gives exactly
// what ICU's first match would give (same capture), in time linear in the line's length.
//
// ICU's own search is quadratic on some lines (the import pattern's lazy ".*?" over a long
// minified line with many "export" words takes minutes), so the parser never runs the regular
// expressions themselves; the texts below are kept as the definition the matchers answer to,
// and the tests compare both on many lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm::index {

struct SymbolPattern {
    std::string_view kind; // the symbol kind's raw value
    std::string_view regex;
};

// The eight declaration patterns in the order they are applied to a line (group 1 = name).
const std::array<SymbolPattern, 8>& symbolPatterns();

// The import pattern: group 1 = module of an import or re-export with "from", group 2 = the
// argument of a require call.
std::string_view importPatternText();

// ICU's \s and \w, as code point predicates (taken from the ICU regex engine itself).
bool isRegexSpace(char32_t codePoint);
bool isRegexWord(char32_t codePoint);

// The literals a match needs: symbolPatterns()[index] matches only a line that holds one of
// symbolKeywords(index), the import pattern only a line that holds one of importKeywords().
std::span<const std::string_view> symbolKeywords(std::size_t index);
std::span<const std::string_view> importKeywords();

// The bit of the import pattern in patternsWithLiteralIn; bit p is symbolPatterns()[p].
constexpr std::size_t importPatternBit = 8;

// The patterns whose literals the line holds (one pass over the line): only those can match.
std::uint32_t patternsWithLiteralIn(std::string_view line);

// Group 1 of the first match of symbolPatterns()[index] in the line, or absent.
std::optional<std::string_view> matchSymbol(std::size_t index, std::string_view line);

// The first capture group that took part in the import pattern's first match, or absent.
std::optional<std::string_view> matchImport(std::string_view line);

} // namespace qm::index
