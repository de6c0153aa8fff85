/*
 * Checks the helpers that turn raw window property bytes into text: cleaning up UTF-8, converting
 * Latin-1, and splitting a WM_CLASS value at its NUL bytes.
 */
#include "platform/desktop/PropertyText.hpp"

#include <gtest/gtest.h>

namespace qm::desktop {
namespace {

TEST(PropertyText, KeepsValidUtf8AndReplacesEachBrokenByte) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // U+FFFD, the replacement character, encoded as UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    // A broken sequence gives one mark per byte, not one per sequence, so the three-byte surrogate
    // becomes three marks. The literal after \xFF is split because the escape would otherwise take
    // the "b" as a further hex digit.
    const Case cases[] = {
        {"Zoom Meeting", "Zoom Meeting"},
        {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x9E", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x9E"},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\xC3", replacement},                                     // cut short at the end
        {"\xC0\xAF", replacement + replacement},                   // overlong slash
        {"\xED\xA0\x80", replacement + replacement + replacement}, // a surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // > U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitizedUtf8(c.bytes), c.expected) << c.bytes;
    }
}

TEST(PropertyText, Latin1BecomesUtf8) {
    // Latin-1 bytes from 0x80 up become two bytes: E9 turns into C3 A9 and BD into C2 BD. ASCII
    // stays as it is.
    EXPECT_EQ(latin1ToUtf8("Caf\xE9 \xBD"), "Caf\xC3\xA9 \xC2\xBD");
    EXPECT_EQ(latin1ToUtf8("plain"), "plain");
}

TEST(PropertyText, WmClassSplitsIntoInstanceAndClass) {
    using Pair = std::pair<std::string, std::string>;
    // The length is passed explicitly because a plain literal would end at its first NUL;
    // "zoom\0zoom\0" is 10 bytes.
    EXPECT_EQ(splitWmClass(std::string("zoom\0zoom\0", 10)), Pair("zoom", "zoom"));
    EXPECT_EQ(splitWmClass(std::string("Navigator\0firefox\0", 18)), Pair("Navigator", "firefox"));
    // A missing class gives an empty second part, and a missing final NUL is accepted in the cases
    // below.
    EXPECT_EQ(splitWmClass(std::string("only\0", 5)), Pair("only", ""));
    EXPECT_EQ(splitWmClass("unterminated"), Pair("unterminated", ""));
    EXPECT_EQ(splitWmClass(std::string("a\0b", 3)), Pair("a", "b"));
    EXPECT_EQ(splitWmClass(""), Pair("", ""));
}

} // namespace
} // namespace qm::desktop
