// The one-pass literal gates of the parser and of the secret search against the searches they
// replaced (kept here as the reference: one memmem cursor per literal over the text, and one
// literal search per keyword over a lowered copy), over generated texts built from the
// literals, their near misses, both letter cases and the characters that fold to ASCII.

#include "repository_index/LiteralSet.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "repository_index/SourcePatterns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace qm::index {
namespace {

// The parser's former gate: where each literal occurs next, found by memmem from the line on.
class ReferenceCursors {
public:
    // Patterns that share a literal share one cursor for it. Only a view of the text is kept, so
    // the string behind it must outlive this object and stay unchanged.
    explicit ReferenceCursors(std::string_view text)
        : text_(text) {
        for (std::size_t pattern = 0; pattern <= importPatternBit; ++pattern) {
            const auto literals =
                pattern == importPatternBit ? importKeywords() : symbolKeywords(pattern);
            for (const auto literal : literals) {
                auto found = std::find_if(cursors_.begin(), cursors_.end(),
                                          [&](const Cursor& c) { return c.literal == literal; });
                if (found == cursors_.end()) {
                    cursors_.push_back(Cursor{literal});
                    // push_back may move the cursors and leave the iterator dangling, so it is
                    // taken again. The indexes held in uses_ stay valid as the vector grows.
                    found = cursors_.end() - 1;
                }
                uses_[pattern].push_back(static_cast<std::size_t>(found - cursors_.begin()));
            }
        }
    }

    // Bit n of the result stands for pattern n, with importPatternBit the highest. Lines must come
    // in ascending order, because the cursors only move forward.
    std::uint32_t patternsIn(std::string_view line) {
        std::uint32_t gated = 0;
        for (std::size_t pattern = 0; pattern <= importPatternBit; ++pattern) {
            if (anyIn(pattern, line)) {
                gated |= std::uint32_t{1} << pattern;
            }
        }
        return gated;
    }

private:
    bool anyIn(std::size_t pattern, std::string_view line) {
        // Subtracting the pointers gives an offset only when the line is a view into text_, not a
        // copy of the line.
        const auto start = static_cast<std::size_t>(line.data() - text_.data());
        const std::size_t end = start + line.size();
        return std::any_of(uses_[pattern].begin(), uses_[pattern].end(), [&](std::size_t index) {
            auto& cursor = cursors_[index];
            // A hit at or after the start is still the next one and is kept. In "x\nit\n" a cursor
            // for "it" finds offset 2 while on the first line, which ends at 1, then answers the
            // second line, 2 to 4, without a new search. An absent literal holds npos, which is
            // never below start, so it is searched for once.
            if (!cursor.searched || cursor.next < start) {
                const void* found = ::memmem(text_.data() + start, text_.size() - start,
                                             cursor.literal.data(), cursor.literal.size());
                cursor.next =
                    found == nullptr
                        ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
                cursor.searched = true;
            }
            // Comparing only where the hit starts is enough while no literal contains a line
            // break: a hit that starts in the line then ends in it.
            return cursor.next < end;
        });
    }

    struct Cursor {
        std::string_view literal;
        std::size_t next = 0;
        bool searched = false;
    };

    std::string_view text_;
    std::vector<Cursor> cursors_;
    std::array<std::vector<std::size_t>, importPatternBit + 1> uses_;
};

// The secret search's former gates.
detail::SecretCandidates referenceSecretCandidates(std::string_view text) {
    const auto contains = [](std::string_view haystack, std::string_view needle) {
        return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
    };
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const bool folds = detail::holdsNonAsciiCaseVariantOfAscii(text);
    // With folds true the answer is yes without a search, since lowering A to Z alone cannot
    // reveal a keyword spelled with a character outside ASCII.
    const auto mayHold = [&](std::initializer_list<std::string_view> keywords) {
        return folds || std::any_of(keywords.begin(), keywords.end(),
                                    [&](std::string_view k) { return contains(lowered, k); });
    };
    // A folding character alone sets assignment but neither address candidate; with "://" also
    // present it sets all three.
    const bool address = contains(text, "://");
    detail::SecretCandidates candidates;
    // These two are matched as written, so "akia" sets nothing, whereas "Api_Key" sets assignment
    // through the lowered copy.
    candidates.privateKey = contains(text, "-----BEGIN ");
    candidates.accessKey = contains(text, "AKIA");
    candidates.assignment =
        mayHold({"apikey", "api_key", "api-key", "password", "authorization", "cookie"});
    candidates.databaseAddress =
        address && mayHold({"postgres://", "mysql://", "mongodb://", "mongodb+srv://"});
    candidates.signedAddress =
        address && mayHold({"?signature=", "&signature=", "?token=", "&token=", "?x-amz-signature=",
                            "&x-amz-signature="});
    return candidates;
}

// Pieces texts are made of: every literal, its near misses, other cases, separators and
// characters outside ASCII (some of which fold to ASCII letters).
const std::vector<std::string>& pieces() {
    // Built on the first call and shared afterwards. Fragments can join into whole literals, such
    // as "api", "_" and "key", so hits also arise across piece borders. "=" is listed twice and so
    // is drawn twice as often as a piece listed once.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made{
            " ",
            "\t",
            "(",
            "'",
            "\"",
            "x",
            "=",
            ":",
            "/",
            "?",
            "&",
            "-",
            "+",
            "_",
            "\xC3\xA9",
            "\xE2\x84\xAA" /* KELVIN SIGN */,
            "\xC5\xBF" /* LONG S */,
            "\xC3\x9F" /* SHARP S */,
            "\xE6\x97\xA5",
            "-----BEGIN ",
            "AKIA",
            "://",
            "api",
            "key",
            "Api_Key",
            "PASSWORD",
            "Authorization",
            "cOOKIE",
            "postgres",
            "MySQL://",
            "mongodb",
            "+srv://",
            "?Signature=",
            "&token=",
            "?x-amz-signature",
            "=",
            "fun",
            "function",
            "clas",
            "class",
            "interface",
            "type",
            "enum",
            "const",
            "let",
            "var",
            "model",
            "describe",
            "it",
            "i",
            "t",
            "test",
            "from",
            "fro",
            "require",
            "require(",
            "requir",
            "export",
            "Function",
            "CLASS",
            "FROM",
        };
        return made;
    }();
    return all;
}

std::string generated(std::mt19937& random, std::size_t pieceCount) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces().size() - 1);
    std::string text;
    for (std::size_t i = 0; i < pieceCount; ++i) {
        text += pieces()[pick(random)];
    }
    return text;
}

TEST(LiteralGates, TheParserGateAgreesWithOneSearchPerLiteral) {
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(24);
    std::uniform_int_distribution<std::size_t> lineLength(0, 12);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        for (int line = 0; line < 8; ++line) {
            // Lines are kept as offsets because text may reallocate while it grows, which would
            // invalidate views. The length leaves out the line break: "it" then "x" gives (0, 2)
            // and (3, 1).
            const std::size_t start = text.size();
            text += generated(random, lineLength(random));
            lines.emplace_back(start, text.size() - start);
            text += "\n";
        }
        ReferenceCursors reference(text);
        for (const auto& [start, length] : lines) {
            // Taking the view before substr keeps the line inside text, as the reference needs;
            // substr on the string itself would return a copy.
            const std::string_view line = std::string_view(text).substr(start, length);
            ASSERT_EQ(patternsWithLiteralIn(line), reference.patternsIn(line))
                << "[" << line << "]";
        }
    }
}

TEST(LiteralGates, TheSecretGateAgreesWithTheLoweredCopySearches) {
    std::mt19937 random(25);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        const auto text = generated(random, length(random));
        ASSERT_EQ(detail::secretCandidates(text), referenceSecretCandidates(text))
            << "[" << text << "]";
    }
}

TEST(LiteralGates, ALiteralIsFoundAtEitherEndOverlappedAndInEitherCaseWhenAsked) {
    // Literal i owns bit i: "it" is 1, "tit" is 2, and "Ab", the one matched in either case, is 4.
    const std::array<LiteralSet::Literal, 3> literals{{{"it"}, {"tit"}, {"Ab", true}}};
    const LiteralSet set(literals);
    struct Case {
        std::string_view text;
        std::uint64_t found;
    };
    // "tit" gives 3 because "it" ends inside it. "ititAb" gives 7: "it" at 0, "tit" at 1
    // overlapping it, and "Ab" at 4. "iT" gives 0, since "it" is matched exactly.
    for (const auto& [text, found] :
         {Case{"", 0}, Case{"i", 0}, Case{"it", 1}, Case{"xit", 1}, Case{"tit", 3}, Case{"iT", 0},
          Case{"aB", 4}, Case{"xxAB", 4}, Case{"a", 0}, Case{"ititAb", 7}}) {
        EXPECT_EQ(set.foundIn(text), found) << "[" << text << "]";
    }
}

} // namespace
} // namespace qm::index
