/*
 * Runs a table of spoken phrases through the formatter and compares each result with the exact
 * written text, then checks the mode names and ill-formed input. Each row is used twice: through
 * the public `CompanionTextFormatter`, and directly against the regular-expression path and the
 * ASCII path, which are held to the same text. A rule changed in one path therefore has to change
 * in the other as well, or rows that both handle fail.
 */
#include "voice/CompanionTextFormatter.hpp"

#include "voice/TranscriptFormattingPaths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::voice {
namespace {

// One row: the text as dictated, the mode and the exact output. The pointers refer to string
// literals, which outlive the tests, so rows can be copied freely.
struct Case {
    const char* spoken;
    CompanionTextMode mode;
    const char* written;
};

using enum CompanionTextMode;

// The same words show how the layouts differ: "number one buy milk number two call mom" gives two
// lines in `automatic`, but `note` and `bullets` also break after the "." of "1." and give four.
// Blank input stays empty even in `meeting`, which otherwise puts its heading first. That heading
// and the "- " of `bullets` are added even when the text already begins with them.
const Case cases[] = {
    {" \n \t ", automatic, ""},
    {" \n ", meeting, ""},
    {"\n", bullets, ""},
    {"um so I think we should ship it comma you know before friday period what do you think",
     automatic, "So I think we should ship it, before friday. What do you think."},
    {"can you hear me", automatic, "Can you hear me?"},
    {"who is there new line is it you", automatic, "Who is there?\nIs it you?"},
    {"is it done question mark", automatic, "Is it done?"},
    {"shopping list bullet milk bullet eggs new line thanks", automatic,
     "Shopping list.\n- Milk.\n- Eggs.\nThanks."},
    {"shopping list bullet milk bullet eggs new line thanks", bullets,
     "- Shopping list\n- - Milk\n- - Eggs\n- Thanks"},
    {"number one buy milk number two call mom", automatic, "1. Buy milk.\n2. Call mom."},
    {"number one buy milk number two call mom", note, "1.\nBuy milk.\n2.\nCall mom."},
    {"number one buy milk number two call mom", bullets, "- 1\n- Buy milk\n- 2\n- Call mom"},
    {"item three done", automatic, "3. Done."},
    {"number six done", automatic, "Number six done."},
    {"the meeting starts at 10:30 and the price is 3.5 dollars", automatic,
     "The meeting starts at 10: 30 and the price is 3. 5 Dollars."},
    {"the list colon", automatic, "The list: ."},
    {"hello , world", automatic, "Hello, world."},
    {"a... b", automatic, "A. .. B."},
    {"Uh, you know, basically", automatic, ""},
    {"it\u2019s \u201cfine\u201d", automatic, "It's \"fine\"."},
    {"\u2018quoted\u2019 word", automatic, "'Quoted' word."},
    {"first new paragraph second", automatic, "First.\n\nSecond."},
    {"Meeting transcript\n\nHello there.", meeting,
     "Meeting transcript\n\nMeeting transcript.\n\nHello there."},
    {"- Buy milk\n- Call mom", bullets, "- - Buy milk\n- - Call mom"},
    {"period", bullets, "."},
    {"hello there", meeting, "Meeting transcript\n\nHello there."},
    {"one. two. three", note, "One.\nTwo.\nThree."},
    // Spoken punctuation and fillers are whole words in any letter case.
    {"COMMA periodic umbrella HUMMUS", automatic, ", Periodic umbrella HUMMUS."},
    {"wait exclamation point go exclamation mark", automatic, "Wait! Go!"},
    {"a semicolon b", automatic, "A; b."},
    {"ummm okay uhh fine", automatic, "Okay fine."},
    {"next bullet alpha new bullet beta bullet point gamma", automatic,
     "- Alpha.\n- Beta.\n- Gamma."},
    // A marker needs whitespace after it, so one at the very end stays as spoken.
    {"number four x item five y number two", automatic, "4. X.\n5. Y number two."},
    // Only the first word of a line decides whether it asks.
    {"ok. what now", automatic, "Ok. What now."},
    {"island is near", automatic, "Island is near."},
    {"whom to ask", automatic, "Whom to ask."},
    // Capitals: full upper-case forms, and the flag survives digits and marks.
    {"\u00dfo. 2 \u00e9t\u00e9", automatic, "SSo. 2 \u00c9t\u00e9."},
    {"e\u0301cole", automatic, "E\u0301cole."},
    {"three\n\n\n\nlines", automatic, "Three.\n\nLines."},
    {"tabs\t\tand   spaces", automatic, "Tabs and spaces."},
    {"a\r\nb", automatic, "A.\nB."},
    // Corners of the hand-written ASCII steps.
    {"bullet pointy x", automatic, "- Pointy x."},
    {"bullet bullet x", automatic, "- Bullet x."},
    {"um um umm uhh erm ah x", automatic, "X."},
    {"i um mean it", automatic, "It."},
    {"new um line x", automatic, "X."},
    {"does it. do it", automatic, "Does it. Do it?"},
    {"do\vit", automatic, "Do\vit?"},
    {"a.,b;c", automatic, "A. ,B; c."},
    {"x \n \n , y", automatic, "X. , Y."},
    {"semicolon colon", automatic, "; :."},
    {"exclamation marks", automatic, "Exclamation marks."},
    {"commas comma_x comma", automatic, "Commas comma_x, ."},
    {"end.\n\n\n\nnext.  again", note, "End.\nNext.\nAgain."},
    {"one ! two ? three", bullets, "- One\n- Two\n- Three"},
    {"\r\nx\r\ny", automatic, "X.\nY."},
    // Whitespace outside ASCII before a mark goes with the rest of the run; a run with no mark
    // after it stays.
    {"caf\u00e9\u00a0\u3000 comma bien", automatic, "Caf\u00e9, bien."},
    {"na\u00efve \u2028\u2028\u2028 period ok", automatic, "Na\u00efve. Ok."},
    {"\u00e9t\u00e9\u3000\u3000 \u00e9t\u00e9 \u0085 ?", automatic,
     "\u00c9t\u00e9\u3000\u3000 \u00e9t\u00e9?"},
};

class FormatterTable : public testing::TestWithParam<Case> {};

TEST_P(FormatterTable, WritesTheSpokenText) {
    const auto& c = GetParam();
    EXPECT_EQ(CompanionTextFormatter().format(c.spoken, c.mode), c.written)
        << "spoken: " << c.spoken << " mode " << static_cast<int>(c.mode);
}

TEST_P(FormatterTable, BothPathsAgree) {
    const auto& c = GetParam();
    EXPECT_EQ(detail::formatWithRegularExpressions(c.spoken, c.mode), c.written);
    // Asks for a value, not for text: an empty string is a result too and is compared. Where the
    // ASCII path returns nothing, the row rests on the regular-expression path alone.
    if (const auto ascii = detail::formatAscii(c.spoken, c.mode)) {
        EXPECT_EQ(*ascii, c.written);
    }
}

// GoogleTest names these instances by row index, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Cases, FormatterTable, testing::ValuesIn(cases));

TEST(CompanionTextMode, RawValuesAreThePickerNamesAndReadBackExactly) {
    std::string names;
    // Joining the names checks their spelling, order and number in one comparison, so a mode added
    // to the list also needs adding to the expected text.
    for (const auto mode : allCompanionTextModes) {
        names += std::string(json::rawValue(mode)) + ",";
        EXPECT_EQ(json::fromRawValue<CompanionTextMode>(json::rawValue(mode)), mode);
    }
    EXPECT_EQ(names, "Automatic,Meeting,Note,Bullets,");
    // Reading back is case-sensitive and takes whole names: neither a lower-case first letter nor
    // a missing "s" is forgiven.
    EXPECT_EQ(json::fromRawValue<CompanionTextMode>("automatic"), std::nullopt);
    EXPECT_EQ(json::fromRawValue<CompanionTextMode>("Bullet"), std::nullopt);
}

// The byte 0xff cannot occur in UTF-8. It becomes one U+FFFD, the bytes ef bf bd, and counts as
// text, so the closing period still follows it.
TEST(CompanionTextFormatter, IllFormedUtf8ReadsAsReplacementCharacters) {
    EXPECT_EQ(CompanionTextFormatter().format("ok \xff", automatic), "Ok \xef\xbf\xbd.");
}

} // namespace
} // namespace qm::voice
