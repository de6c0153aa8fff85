#include "platform/text/Unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace qm::text {
namespace {

TEST(Utf8, StrictValidation) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xED\x9F\xBF", true},     // U+D7FF, just below the surrogates
        {"\xFF", false},
        {"\x80", false},             // lone continuation byte
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong "/"
        {"\xF0\x80\x80\xAF", false}, // overlong "/"
        {"\xED\xA0\x80", false},     // U+D800 surrogate
        {"\xED\xBF\xBF", false},     // U+DFFF surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xC3", false},             // truncated
        {"a\xE2\x82", false},        // truncated at the end
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Unicode, NormalizesToComposedForm) {
    EXPECT_EQ(nfc("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(nfc("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(nfc("\xE2\x84\xAB"), "\xC3\x85");     // ANGSTROM SIGN is canonically Å
    EXPECT_EQ(nfc("\xEF\xAC\x81"), "\xEF\xAC\x81"); // the "fi" ligature is only compatibility
    EXPECT_EQ(nfc(""), "");
}

TEST(Unicode, CountsAndCutsGraphemeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string firstTwo;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"a", 1, "a"},
        {"abc", 3, "ab"},
        {"e\xCC\x81xy", 3, "e\xCC\x81x"}, // combining accent
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 2, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!"}, // skin tone
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
         "a",
         2,
         "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
         "a"},                 // flag
        {"\r\nx", 2, "\r\nx"}, // CR LF is one cluster
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << testing::PrintToString(c.text);
        EXPECT_EQ(firstGraphemes(c.text, 2), c.firstTwo) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(firstGraphemes("abc", 0), "");
    EXPECT_EQ(firstGraphemes("abc", 10), "abc");
}

TEST(Unicode, LowerCasesFullyWithRootLocale) {
    EXPECT_EQ(lowercased("Node_Modules/SERVER.PEM"), "node_modules/server.pem");
    EXPECT_EQ(lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(lowercased("I\xC4\xB0"), "ii\xCC\x87"); // dotted capital I: i + combining dot
    EXPECT_EQ(lowercased("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x82"); // final sigma
}

// ASCII takes a path without ICU: each character must come out as ICU's answer gives it, which
// the same character next to one outside ASCII still gets.
TEST(Unicode, AsciiIsLoweredAndTrimmedAsIcuDoesIt) {
    const std::string other = "\xC3\x89"; // keeps the text on ICU's path
    for (int byte = 1; byte < 0x80; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        EXPECT_EQ(lowercased(c), lowercased(c + other).substr(0, 1)) << byte;
        const bool icuBlank = byte == 0x09 || u_charType(byte) == U_SPACE_SEPARATOR;
        EXPECT_EQ(trimmed(c + "x", TrimSet::blanks), icuBlank ? "x" : c + "x") << byte;
    }
}

TEST(Unicode, TrimsBlanksOrBlanksAndNewlines) {
    struct Case {
        std::string text;
        TrimSet set;
        std::string trimmed;
    };
    const Case cases[] = {
        {"  a b \t", TrimSet::blanks, "a b"},
        {"\n a \n", TrimSet::blanks, "\n a \n"},
        {"\n a \r\n", TrimSet::blanksAndNewlines, "a"},
        {"\xC2\xA0x\xE3\x80\x80", TrimSet::blanks, "x"},            // NBSP, ideographic space
        {"\xE2\x80\xA8x\xC2\x85", TrimSet::blanksAndNewlines, "x"}, // LS, NEL
        {"\xE2\x80\xA8x", TrimSet::blanks, "\xE2\x80\xA8x"},
        {"\xE2\x80\x8Bx", TrimSet::blanksAndNewlines, "\xE2\x80\x8Bx"}, // ZWSP is not blank
        {" \xFF ", TrimSet::blanks, "\xFF"},                            // bytes kept as they are
        {"   ", TrimSet::blanks, ""},
        {"", TrimSet::blanksAndNewlines, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.text, c.set), c.trimmed) << testing::PrintToString(c.text);
    }
}

} // namespace
} // namespace qm::text
