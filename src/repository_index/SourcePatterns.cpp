/*
 * Finds declarations, test titles and imports in a single line with hand-written scanning that
 * follows the regular expressions in the table, which are not run here. PatternGate first tells
 * which patterns have one of their literals in the line. matchSymbol and matchImport then take the
 * leftmost keyword whose following text a small tail matcher accepts, and return views into the
 * caller's line. ICU is asked only whether non-ASCII code points belong to \s or \w, and its
 * answers are cached for all threads. Table row, keyword list and mask bit share one index, so
 * they must change together.
 */
#include "repository_index/SourcePatterns.hpp"

#include "platform/text/Regex.hpp"
#include "repository_index/LiteralSet.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm::index {
namespace {

// The optional prefixes move only the start of a match, not the captured name, so the scanner
// ignores them. No pattern asks for a word boundary before its keyword: `myclass Foo` yields Foo
// both here and in the scanner.
constexpr std::array<SymbolPattern, 8> patterns{{
    {"FUNCTION", R"((?:export\s+)?(?:async\s+)?function\s+([A-Za-z_$][\w$]*))"},
    {"CLASS", R"((?:export\s+)?class\s+([A-Za-z_$][\w$]*))"},
    {"INTERFACE", R"((?:export\s+)?interface\s+([A-Za-z_$][\w$]*))"},
    {"TYPE", R"((?:export\s+)?type\s+([A-Za-z_$][\w$]*))"},
    {"ENUM", R"((?:export\s+)?enum\s+([A-Za-z_$][\w$]*))"},
    {"CONSTANT", R"((?:export\s+)?(?:const|let|var)\s+([A-Za-z_$][\w$]*))"},
    {"DATABASE_MODEL", R"(model\s+([A-Za-z_$][\w$]*))"},
    {"TEST", R"((?:describe|it|test)\s*\(\s*[`'"]([^`'"]+))"},
}};

// Two alternatives with a capture group each; matchImport returns the text of whichever one
// matched.
constexpr std::string_view importPattern =
    R"((?:import|export)\s+.*?from\s+['"]([^'"]+)['"]|require\(\s*['"]([^'"]+)['"]\s*\))";

void appendUtf8(std::string& out, char32_t cp);

// Membership of code points in one ICU character class, asked of the ICU engine the first
// time a code point is met and remembered. Safe on any number of threads: a code point asked
// twice at once is simply asked twice.
class IcuClass {
public:
    explicit IcuClass(std::string_view classPattern)
        : regex_("\\A" + std::string(classPattern) + "\\z") {}

    bool contains(char32_t codePoint) const {
        // Keeps the word index inside the arrays: the last code point, 0x10FFFF, falls in word
        // 17407 of 17408.
        if (codePoint > 0x10FFFF) {
            return false;
        }
        // One bit per code point, 64 to a word: U+00A0 is 160, so word 2, bit 32.
        const std::size_t word = codePoint >> 6;
        const std::uint64_t bit = std::uint64_t{1} << (codePoint & 63);
        // The acquire load pairs with the release below. A thread that sees the known bit also
        // sees the member bit written before it, so the second load can be relaxed.
        if ((known_[word].load(std::memory_order_acquire) & bit) != 0) {
            return (members_[word].load(std::memory_order_relaxed) & bit) != 0;
        }
        std::string utf8;
        appendUtf8(utf8, codePoint);
        const bool member = regex_.matches(utf8);
        if (member) {
            members_[word].fetch_or(bit, std::memory_order_relaxed);
        }
        // Must follow the write to members_; the other way round, another thread could find a
        // member marked as known and read it as a non-member.
        known_[word].fetch_or(bit, std::memory_order_release);
        return member;
    }

private:
    // 17408 words of 8 bytes in each array, about 272 KiB for one object, so instances belong in
    // static storage and not on a stack.
    static constexpr std::size_t words = 0x110000 / 64;
    text::Regex regex_;
    // Mutable because contains() is const and fills them; bits are only ever set, never cleared.
    mutable std::array<std::atomic<std::uint64_t>, words> known_{};
    mutable std::array<std::atomic<std::uint64_t>, words> members_{};
};

// Expects a code point up to 0x10FFFF, which contains() has checked. U+00A0 takes the second
// branch and becomes C2 A0.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length is in bytes and at least 1, also for an ill-formed sequence, so a loop that adds it
// always advances.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// Reads one code point; an ill-formed sequence reads as U+FFFD over one byte (neither a space
// nor a word character, as in ICU).
Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(text[i]);
    };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could start only overlong forms, 80 to BF are continuation bytes and F5 upwards
    // lies past the last code point, so all of them end in the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    // `at` is inside the text, so the subtraction cannot wrap. A sequence cut off by the end of
    // the line reads as one bad byte.
    if (text.size() - at < length) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        // E2 80 A8 starts as 2, becomes 0x80 and then 0x2028.
        value = (value << 6) | (next & 0x3Fu);
    }
    // The minimum rejects overlong forms, as E0 80 80 would give 0, below 0x800. The upper bound
    // is needed because F4 90 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {value, length};
}

const IcuClass& nonAsciiSpaces() {
    // Built on first use; the language makes that initialization thread-safe, so all threads share
    // one cache.
    static const IcuClass set(R"(\s)");
    return set;
}

const IcuClass& nonAsciiWords() {
    static const IcuClass set(R"(\w)");
    return set;
}

bool isAsciiSpace(std::uint8_t byte) {
    // 0x09 to 0x0D are tab, line feed, vertical tab, form feed and carriage return.
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
}

bool isAsciiWord(std::uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

bool isIdentifierStart(char byte) {
    // A name must start with one of these ASCII characters, though later ones may be any \w:
    // `const café` gives café, `const été` gives nothing.
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' ||
           byte == '$';
}

bool isQuote(char byte) {
    return byte == '\'' || byte == '"';
}

bool isTestQuote(char byte) {
    return byte == '\'' || byte == '"' || byte == '`';
}

// Past the run of \s characters that starts at `at`.
std::size_t skipSpaces(std::string_view line, std::size_t at) {
    // Returns `at` unchanged when no space stands there, which is how callers tell \s+ from \s*,
    // and the line's size when spaces run to the end.
    while (at < line.size()) {
        const auto byte = static_cast<std::uint8_t>(line[at]);
        if (byte < 0x80) {
            if (!isAsciiSpace(byte)) {
                break;
            }
            ++at;
            continue;
        }
        const auto decoded = decodeAt(line, at);
        if (!nonAsciiSpaces().contains(decoded.codePoint)) {
            break;
        }
        at += decoded.length;
    }
    return at;
}

// Past the run of [\w$] characters that starts at `at`.
std::size_t skipWordCharacters(std::string_view line, std::size_t at) {
    while (at < line.size()) {
        const auto byte = static_cast<std::uint8_t>(line[at]);
        if (byte < 0x80) {
            if (!isAsciiWord(byte) && byte != '$') {
                break;
            }
            ++at;
            continue;
        }
        const auto decoded = decodeAt(line, at);
        if (!nonAsciiWords().contains(decoded.codePoint)) {
            break;
        }
        at += decoded.length;
    }
    return at;
}

// The start serves to compare matches by position; the capture is a view that lives only as long
// as the line.
struct Found {
    std::size_t start;
    std::string_view capture;
};

// keyword \s+ ([A-Za-z_$][\w$]*) at `start`, the keyword already seen there.
std::optional<std::string_view> identifierAfter(std::string_view line, std::size_t afterKeyword) {
    const std::size_t nameStart = skipSpaces(line, afterKeyword);
    // An unmoved position means no space after the keyword, so `classes` is no class declaration.
    // The end test must precede the read of line[nameStart].
    if (nameStart == afterKeyword || nameStart >= line.size() ||
        !isIdentifierStart(line[nameStart])) {
        return std::nullopt;
    }
    const std::size_t nameEnd = skipWordCharacters(line, nameStart + 1);
    return line.substr(nameStart, nameEnd - nameStart);
}

// \s*\(\s*[`'"]([^`'"]+) right after a test keyword.
std::optional<std::string_view> testTitleAfter(std::string_view line, std::size_t afterKeyword) {
    std::size_t at = skipSpaces(line, afterKeyword);
    if (at >= line.size() || line[at] != '(') {
        return std::nullopt;
    }
    at = skipSpaces(line, at + 1);
    if (at >= line.size() || !isTestQuote(line[at])) {
        return std::nullopt;
    }
    const std::size_t titleStart = at + 1;
    std::size_t titleEnd = titleStart;
    // Any of the three quotes ends the title, whichever one opened it, and so does the end of the
    // line: `it("doesn't work")` gives doesn.
    while (titleEnd < line.size() && !isTestQuote(line[titleEnd])) {
        ++titleEnd;
    }
    if (titleEnd == titleStart) {
        return std::nullopt;
    }
    return line.substr(titleStart, titleEnd - titleStart);
}

using TailMatcher = std::optional<std::string_view> (*)(std::string_view, std::size_t);

// The leftmost position where one of the keywords is followed by what `tail` accepts. The
// keywords of one pattern all begin with different letters, so no two can start at one place;
// and each failed attempt only reads the spaces right after its keyword, so the search stays
// linear.
// Only starts before `before` count.
std::optional<Found> leftmost(std::string_view line, std::span<const std::string_view> keywords,
                              TailMatcher tail, std::size_t before = std::string_view::npos) {
    std::optional<Found> best;
    for (const auto keyword : keywords) {
        // A later keyword must start before the best match so far, so the order of the keywords
        // does not affect the result.
        const std::size_t limit = best ? best->start : before;
        for (std::size_t at = line.find(keyword); at != std::string_view::npos && at < limit;
             at = line.find(keyword, at + 1)) {
            if (const auto capture = tail(line, at + keyword.size())) {
                // find runs from left to right, so the first accepted place is this keyword's
                // leftmost.
                best = Found{at, *capture};
                break;
            }
        }
    }
    return best;
}

// from\s+['"]([^'"]+)['"] at `at`.
std::optional<std::string_view> fromClauseAt(std::string_view line, std::size_t at) {
    // Four is the length of "from".
    std::size_t next = at + 4;
    const std::size_t quote = skipSpaces(line, next);
    if (quote == next || quote >= line.size() || !isQuote(line[quote])) {
        return std::nullopt;
    }
    next = quote + 1;
    std::size_t end = next;
    while (end < line.size() && !isQuote(line[end])) {
        ++end;
    }
    // Unlike a test title, a module name needs its closing quote on the same line, and it may not
    // be empty.
    if (end == next || end >= line.size()) {
        return std::nullopt;
    }
    return line.substr(next, end - next);
}

// require\(\s*['"]([^'"]+)['"]\s*\) with "require(" already seen; `afterKeyword` is past "(".
std::optional<std::string_view> requireCallAfter(std::string_view line, std::size_t afterKeyword) {
    const std::size_t quote = skipSpaces(line, afterKeyword);
    if (quote >= line.size() || !isQuote(line[quote])) {
        return std::nullopt;
    }
    const std::size_t start = quote + 1;
    std::size_t end = start;
    while (end < line.size() && !isQuote(line[end])) {
        ++end;
    }
    if (end == start || end >= line.size()) {
        return std::nullopt;
    }
    // Only spaces may stand between the closing quote and the parenthesis, so `require('a' + b)`
    // gives nothing.
    const std::size_t close = skipSpaces(line, end + 1);
    if (close >= line.size() || line[close] != ')') {
        return std::nullopt;
    }
    return line.substr(start, end - start);
}

// (?:import|export)\s+.*?from\s+['"]([^'"]+)['"]. Whatever the lazy ".*?" tries, the match
// that ICU reports starts at the first keyword followed by a space and takes the first
// complete from-clause after that space; when that keyword has none, no later keyword has.
std::optional<Found> importFrom(std::string_view line) {
    const auto keywordWithSpace = [](std::string_view text,
                                     std::size_t after) -> std::optional<std::string_view> {
        if (skipSpaces(text, after) == after) {
            return std::nullopt;
        }
        // The empty view only reports that the keyword fits; the caller uses just the start.
        return text.substr(after, 0);
    };
    static constexpr std::array<std::string_view, 2> keywords{"import", "export"};
    const auto keyword = leftmost(line, keywords, keywordWithSpace);
    if (!keyword) {
        return std::nullopt;
    }
    // Both keywords have six letters and need at least one space after them, so the search begins
    // seven bytes on.
    for (std::size_t at = line.find("from", keyword->start + 7); at != std::string_view::npos;
         at = line.find("from", at + 1)) {
        // A "from" that opens no clause is passed over: in `import { from } from './a'` the one at
        // 9 is followed by a brace, and the one at 16 gives ./a.
        if (const auto module = fromClauseAt(line, at)) {
            return Found{keyword->start, *module};
        }
    }
    return std::nullopt;
}

} // namespace

const std::array<SymbolPattern, 8>& symbolPatterns() {
    return patterns;
}

std::string_view importPatternText() {
    return importPattern;
}

bool isRegexSpace(char32_t codePoint) {
    // ASCII is answered without the cache or ICU.
    return codePoint < 0x80 ? isAsciiSpace(static_cast<std::uint8_t>(codePoint))
                            : nonAsciiSpaces().contains(codePoint);
}

bool isRegexWord(char32_t codePoint) {
    return codePoint < 0x80 ? isAsciiWord(static_cast<std::uint8_t>(codePoint))
                            : nonAsciiWords().contains(codePoint);
}

// The index is the row in the pattern table, and both PatternGate and matchSymbol depend on that.
// An index past the table gives an empty span, for which leftmost finds nothing.
std::span<const std::string_view> symbolKeywords(std::size_t index) {
    static constexpr std::array<std::string_view, 1> function{"function"};
    static constexpr std::array<std::string_view, 1> classKeyword{"class"};
    static constexpr std::array<std::string_view, 1> interface { "interface" };
    static constexpr std::array<std::string_view, 1> type{"type"};
    static constexpr std::array<std::string_view, 1> enumKeyword{"enum"};
    static constexpr std::array<std::string_view, 3> constant{"const", "let", "var"};
    static constexpr std::array<std::string_view, 1> model{"model"};
    static constexpr std::array<std::string_view, 3> test{"describe", "it", "test"};
    switch (index) {
    case 0:
        return function;
    case 1:
        return classKeyword;
    case 2:
        return interface;
    case 3:
        return type;
    case 4:
        return enumKeyword;
    case 5:
        return constant;
    case 6:
        return model;
    case 7:
        return test;
    default:
        return {};
    }
}

std::span<const std::string_view> importKeywords() {
    // Both alternatives of the import pattern: a from-clause, or a require call.
    static constexpr std::array<std::string_view, 2> keywords{"from", "require("};
    return keywords;
}

namespace {

// The literals every pattern needs, found in a line by one pass: a line holding none of a
// pattern's literals is not searched for that pattern at all.
class PatternGate {
public:
    static constexpr std::size_t importIndex = importPatternBit;

    static const PatternGate& instance() {
        static const PatternGate gate;
        return gate;
    }

    // Bit p set when the line holds a literal of symbol pattern p (bit importIndex: of the
    // import pattern).
    std::uint32_t patternsIn(std::string_view line) const {
        // Bit n stands for literal n in the order distinctLiterals made the list. `const a =
        // require('b')` holds "const" and "require(", so the result has bit 5 and the import bit.
        const std::uint64_t found = literals_.foundIn(line);
        std::uint32_t gated = 0;
        for (std::size_t pattern = 0; pattern <= importIndex; ++pattern) {
            if ((found & uses_[pattern]) != 0) {
                gated |= std::uint32_t{1} << pattern;
            }
        }
        return gated;
    }

private:
    // distinctLiterals fills uses_ while literals_ is being initialized, so uses_ must stay
    // declared before literals_.
    PatternGate()
        : literals_(distinctLiterals(uses_)) {}

    static std::vector<LiteralSet::Literal>
    distinctLiterals(std::array<std::uint64_t, importIndex + 1>& uses) {
        std::vector<LiteralSet::Literal> literals;
        for (std::size_t pattern = 0; pattern <= importIndex; ++pattern) {
            for (const auto literal :
                 pattern == importIndex ? importKeywords() : symbolKeywords(pattern)) {
                auto found =
                    std::find_if(literals.begin(), literals.end(),
                                 [&](const LiteralSet::Literal& l) { return l.text == literal; });
                if (found == literals.end()) {
                    literals.push_back(LiteralSet::Literal{literal});
                    // push_back may reallocate, so the iterator is taken anew before the index is
                    // computed from it.
                    found = literals.end() - 1;
                }
                // A literal needed by several patterns gets one shared bit. The mask has room for
                // 64 distinct literals; the lists now hold 14.
                uses[pattern] |= std::uint64_t{1} << (found - literals.begin());
            }
        }
        return literals;
    }

    std::array<std::uint64_t, importIndex + 1> uses_{};
    LiteralSet literals_;
};

} // namespace

// A set bit only means the pattern is worth trying; a clear bit means it cannot match.
std::uint32_t patternsWithLiteralIn(std::string_view line) {
    return PatternGate::instance().patternsIn(line);
}

std::optional<std::string_view> matchSymbol(std::size_t index, std::string_view line) {
    if (index >= patterns.size()) {
        return std::nullopt;
    }
    // Row 7 captures a quoted title; the other rows capture an identifier.
    const auto found =
        leftmost(line, symbolKeywords(index), index == 7 ? testTitleAfter : identifierAfter);
    if (!found) {
        return std::nullopt;
    }
    return found->capture;
}

std::optional<std::string_view> matchImport(std::string_view line) {
    const auto fromClause = importFrom(line);
    // A require call that starts before the import keyword is the leftmost match.
    static constexpr std::array<std::string_view, 1> requireKeyword{"require("};
    // In `const a = require('a'); export * from 'b'` the call starts at 10 and the export at 24,
    // so the result is a. A call after the import keyword is not considered.
    const auto requireCall = leftmost(line, requireKeyword, requireCallAfter,
                                      fromClause ? fromClause->start : std::string_view::npos);
    if (requireCall) {
        return requireCall->capture;
    }
    if (fromClause) {
        return fromClause->capture;
    }
    return std::nullopt;
}

} // namespace qm::index
