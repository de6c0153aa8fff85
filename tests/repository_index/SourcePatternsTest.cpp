// The linear matchers must give exactly the capture that ICU's first match gives.

#include "repository_index/SourcePatterns.hpp"

#include "platform/text/Regex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qm::index {
namespace {

// The expected answer for a symbol pattern: the text of group 1 in ICU's first match. No match and
// a group that took no part both become nullopt.
std::optional<std::string> icuSymbol(const text::Regex& regex, std::string_view line) {
    const auto match = regex.firstMatch(line);
    if (!match || !match->groups[1]) {
        return std::nullopt;
    }
    return match->groups[1]->text;
}

// Group 0 is the whole match, so the search starts at 1. Groups in branches of the pattern that
// were not taken stay unset, and the first one that is set holds the import target.
std::optional<std::string> icuImport(const text::Regex& regex, std::string_view line) {
    const auto match = regex.firstMatch(line);
    if (!match) {
        return std::nullopt;
    }
    for (std::size_t group = 1; group < match->groups.size(); ++group) {
        if (match->groups[group]) {
            return match->groups[group]->text;
        }
    }
    return std::nullopt;
}

// Turns the matcher's view into the type the ICU helpers return, so the two can be compared
// directly. An empty capture stays different from no capture, which matters for lines such as
// "require('')".
std::optional<std::string> owned(std::optional<std::string_view> view) {
    if (!view) {
        return std::nullopt;
    }
    return std::string(*view);
}

// Compares the hand-written matchers with ICU running the patterns they stand for. A pattern
// changed in the table without its matcher, or the other way round, shows up as a differing
// capture.
class PatternOracle : public ::testing::Test {
protected:
    // Tries the line on the whole symbol table and on the import matcher, not just on the pattern
    // it seems written for. A failing ASSERT leaves only this helper, so the calling loop goes on
    // with its next line.
    void expectSameAsIcu(const std::string& line) {
        const auto& table = symbolPatterns();
        for (std::size_t index = 0; index < table.size(); ++index) {
            ASSERT_EQ(owned(matchSymbol(index, line)), icuSymbol(symbolRegexes_[index], line))
                << table[index].kind << " on [" << line << "]";
        }
        ASSERT_EQ(owned(matchImport(line)), icuImport(importRegex_, line))
            << "import on [" << line << "]";
    }

    // Compiled in table order, so one index picks both the regex and its matcher. This happens
    // once per test rather than per line, which keeps the random test's many comparisons
    // affordable.
    std::vector<text::Regex> symbolRegexes_ = [] {
        std::vector<text::Regex> compiled;
        for (const auto& pattern : symbolPatterns()) {
            compiled.emplace_back(pattern.regex);
        }
        return compiled;
    }();
    text::Regex importRegex_{importPatternText()};
};

TEST_F(PatternOracle, HandPickedLinesMatchLikeIcu) {
    // Near misses matter as much as hits: quotes that do not pair up, keywords glued to other
    // words, blanks outside ASCII, names that start with or contain non-ASCII letters, and a first
    // candidate that fails before a later one fits, as in "require('') require('c')".
    const std::vector<std::string> lines = {
        "export async function loadUser(id) {",
        "export default class Foo extends Bar",
        "const x = require('./y')",
        "import a from './b'",
        "export * from './c'",
        "submit('form')",
        "remodel x",
        "import {from} from './x'",
        "import {from} from",
        "const a = require('./a'); import b from './b'",
        "import b from './b'; const a = require('./a')",
        "import x, { y } from \"z\" // from 'w'",
        "export const a = 1; export const b = require( 'q' ) ;",
        "require(\"a') require('b')",
        "require('') require('c')",
        "require('a' ) x",
        "require('a' x)",
        "import\tx\u00a0from\u00a0'nbsp'",
        "importx from 'nospace'",
        "export from 'y'",
        "export   from   'm'",
        "from 'x' import y",
        "import y fromage 'x' from 'real'",
        "function \u00e9t\u00e9()",
        "function _\u00e9t\u00e9$x()",
        "function a\u0301b()",
        "function a\u200cb\u200dc\u00b7d()",
        "function a\u2163b()",
        "const \u00e9 = 1; let b = 2",
        "let\u3000wide = 1",
        "var\u00a0nb = 1",
        "const",
        "const 1x = 2; var y = 3",
        "classclass Foo",
        "interface  I<T>",
        "type T = A | B",
        "typeof x === 'y'",
        "enum E { A }",
        "model User {",
        "describe ( `title` , () => {",
        "it(\"\")",
        "it('') test('second')",
        "test('a\"b')",
        "xit('skipped')",
        "it  (\t'spaced'",
        "describe('unterminated",
        "emit('x') test('y')",
        "",
        "   ",
        "\u00e9\u00e8 \u4e2d\u6587 function \u4e2d()",
    };
    for (const auto& line : lines) {
        expectSameAsIcu(line);
    }
}

// Random lines built from the pieces the patterns care about.
TEST_F(PatternOracle, RandomLinesMatchLikeIcu) {
    // The blanks are pieces of their own and nothing is put between pieces, so keywords also end
    // up glued together or to a name, as in "importx" or "classclass".
    const std::vector<std::string> pieces = {
        "export",   "import",  "async",  "function", "class",    "interface", "type",   "enum",
        "const",    "let",     "var",    "model",    "describe", "it",        "test",   "from",
        "require(", "require", " ",      "  ",       "\t",       "\u00a0",    "\u3000", "(",
        ")",        "'",       "\"",     "`",        "x",        "Foo",       "$",      "_",
        "1",        "\u00e9",  "\u0301", "\u4e2d",   "{",        "}",         ";",      "./a",
        ",",        "=",       ".",      "\u2163",
    };
    // The fixed seed makes a failing line come back on the next run. The engine's numbers are set
    // by the standard but the distributions' are not, so another standard library may draw other
    // lines.
    std::mt19937 random(20240611);
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 14);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const int count = length(random);
        for (int i = 0; i < count; ++i) {
            line += pieces[pick(random)];
        }
        expectSameAsIcu(line);
    }
}

// Checks the two character tests on their own, so a wrong class shows its code point directly
// instead of a puzzling mismatch on a whole line.
TEST(RegexClasses, AsciiAndSampleCodePointsAgreeWithIcu) {
    const text::Regex space(R"(^\s$)");
    const text::Regex word(R"(^\w$)");
    std::vector<char32_t> samples;
    // Starts at zero: the string then holds one zero byte and is not empty, so the anchored
    // patterns still have a character to test.
    for (char32_t cp = 0; cp < 0x80; ++cp) {
        samples.push_back(cp);
    }
    for (const char32_t cp :
         {0xA0u, 0x85u, 0x1680u, 0x2000u, 0x200Bu, 0x2028u, 0x202Fu, 0x3000u, 0xFEFFu, 0xE9u,
          0x301u, 0x200Cu, 0x200Du, 0xB7u, 0x2163u, 0x4E2Du, 0x1D400u, 0xFF10u, 0x203Fu}) {
        samples.push_back(cp);
    }
    for (const char32_t cp : samples) {
        std::string utf8;
        // Encodes the code point as UTF-8 by hand, from one to four bytes depending on its size.
        // 0xE9 takes the second branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9. The
        // samples contain no surrogates, which this code would not reject.
        if (cp < 0x80) {
            utf8.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            utf8 += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else if (cp < 0x10000) {
            utf8 +=
                {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 += {static_cast<char>(0xF0 | (cp >> 18)),
                     static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        }
        EXPECT_EQ(isRegexSpace(cp), space.matches(utf8)) << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(isRegexWord(cp), word.matches(utf8)) << std::hex << static_cast<unsigned>(cp);
    }
}

} // namespace
} // namespace qm::index
