// The parser's linear matchers against the regular expressions they stand in for: on any UTF-8
// line, each gives exactly the capture ICU's first match gives.

#include "fuzz/FuzzCheck.hpp"
#include "platform/text/Regex.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/SourcePatterns.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;

// ICU's search can be quadratic; lines are kept short and a slow search proves nothing.
constexpr std::size_t longestLine = 512;
const text::SearchLimits limits{.timeLimit = std::chrono::milliseconds(2000), .stop = {}};

// The bytes the parser splits lines at; a line never holds one.
bool holdsLineBreak(std::string_view line) {
    return line.find_first_of("\n\r\v\f") != std::string_view::npos ||
           line.find("\xC2\x85") != std::string_view::npos ||
           line.find("\xE2\x80\xA8") != std::string_view::npos ||
           line.find("\xE2\x80\xA9") != std::string_view::npos;
}

const std::vector<text::Regex>& symbolRegexes() {
    static const std::vector<text::Regex> compiled = [] {
        std::vector<text::Regex> regexes;
        for (const auto& pattern : index::symbolPatterns()) {
            regexes.emplace_back(pattern.regex);
        }
        return regexes;
    }();
    return compiled;
}

// The first capture group that took part in ICU's first match, or absent; nothing when the
// search gave up.
std::optional<std::optional<std::string>> icuCapture(const text::Regex& regex,
                                                     std::string_view line) {
    try {
        const auto match = regex.firstMatch(line, limits);
        if (!match) {
            return std::optional<std::string>();
        }
        for (std::size_t group = 1; group < match->groups.size(); ++group) {
            if (match->groups[group]) {
                return std::optional<std::string>(match->groups[group]->text);
            }
        }
        return std::optional<std::string>();
    } catch (const text::RegexError&) {
        return std::nullopt;
    }
}

std::optional<std::string> owned(std::optional<std::string_view> capture) {
    return capture ? std::optional<std::string>(*capture) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto line = fuzz::textOf(data, size);
    if (line.size() > longestLine || holdsLineBreak(line) || !text::isValidUtf8(line)) {
        return 0;
    }
    const auto& regexes = symbolRegexes();
    for (std::size_t index = 0; index < regexes.size(); ++index) {
        if (const auto expected = icuCapture(regexes[index], line)) {
            fuzz::require(owned(index::matchSymbol(index, line)) == *expected,
                          "a symbol matcher differs from its regular expression");
        }
    }
    static const text::Regex importRegex(index::importPatternText());
    if (const auto expected = icuCapture(importRegex, line)) {
        fuzz::require(owned(index::matchImport(line)) == *expected,
                      "the import matcher differs from its regular expression");
    }
    return 0;
}
