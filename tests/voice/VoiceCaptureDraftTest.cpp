/*
 * Checks the text form in which a list of voice drafts is stored, a compact JSON array, and the
 * rule that caps the list. Drafts made by one helper go through the encoder and back, while
 * hand-written JSON probes what the decoder accepts and what it refuses. Decoding is all or
 * nothing: a single bad element yields an empty list, which looks the same as a stored empty list.
 */
#include "voice/VoiceCaptureDraft.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::voice {
namespace {

// The raw text holds quotes, a non-ASCII letter and a line break, which the encoder has to escape.
// Dividing by 3.0 gives dates with long fractions, so a date written with too few digits would not
// compare equal after decoding. Number 1 gives DICTATION, number 2 gives MEETING.
VoiceCaptureDraft draft(int number) {
    return {
        .id = vault::Uuid::random(),
        .title = "Draft " + std::to_string(number),
        .rawText = "raw \"text\" \u00e9\n" + std::to_string(number),
        .formattedText = "Formatted.",
        .sourceType = number % 2 == 0 ? "MEETING" : "DICTATION",
        .createdAt = {788918400.123456789 + number / 3.0},
    };
}

TEST(VoiceCaptureDraft, RoundTripsEveryFieldExactly) {
    const std::vector<VoiceCaptureDraft> drafts{draft(1), draft(2), draft(3)};
    const auto bytes = encodeVoiceCaptureDrafts(drafts);
    EXPECT_EQ(decodeVoiceCaptureDrafts(bytes), drafts);
    EXPECT_EQ(bytes.front(), '[');
    // Each raw text contains a line break, so finding none shows both that the output is not
    // indented and that the break inside the string was escaped.
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "compact";
}

TEST(VoiceCaptureDraft, StoredFormHasTheSixKeysWithUpperCaseIdAndNumericDate) {
    const auto stored = json::parse(encodeVoiceCaptureDrafts({draft(4)}));
    ASSERT_EQ(stored.size(), 1u);
    const auto& element = stored[0];
    EXPECT_EQ(element.size(), 6u);
    const auto id = element.at("id").get<std::string>();
    EXPECT_EQ(id.size(), 36u);
    // Letters are the one part of an id whose case can differ, so the absence of a to f means the
    // id was written in upper case.
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
    EXPECT_TRUE(element.at("createdAt").is_number_float());
    EXPECT_EQ(element.at("sourceType"), "MEETING");
}

TEST(VoiceCaptureDraft, AnEmptyListIsAnEmptyArray) {
    EXPECT_EQ(encodeVoiceCaptureDrafts({}), "[]");
    EXPECT_TRUE(decodeVoiceCaptureDrafts("[]").empty());
}

TEST(VoiceCaptureDraft, ReadsLowerCaseIdsIntegralDatesAndIgnoresOtherKeys) {
    // Other spellings are read too: a lower-case id comes back in upper case, the integer 12
    // becomes 12.0, and the source type "X" is kept as it stands, not checked against known
    // values.
    const auto drafts = decodeVoiceCaptureDrafts(
        R"([{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","title":"t","rawText":"r",)"
        R"("formattedText":"f","sourceType":"X","createdAt":12,"extra":[1]}])");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(drafts[0].createdAt.secondsSince2001, 12.0);
    EXPECT_EQ(drafts[0].sourceType, "X");
}

TEST(VoiceCaptureDraft, AnyBadElementFailsTheWholeList) {
    const std::string good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t",)"
                             R"("rawText":"r","formattedText":"f","sourceType":"MEETING",)"
                             R"("createdAt":1.5})";
    // Proves that the good element decodes by itself, so an empty result below can only come from
    // the element placed after it.
    ASSERT_EQ(decodeVoiceCaptureDrafts("[" + good + "]").size(), 1u);
    // In order: no date, a date given as text, a malformed id, a null title, a number as raw text,
    // and an element that is not an object.
    const char* const bad[] = {
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","rawText":"r",)"
        R"("formattedText":"f","sourceType":"MEETING"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","rawText":"r",)"
        R"("formattedText":"f","sourceType":"MEETING","createdAt":"2025-03-01T09:30:12Z"})",
        R"({"id":"not-a-uuid","title":"t","rawText":"r","formattedText":"f",)"
        R"("sourceType":"MEETING","createdAt":1})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":null,"rawText":"r",)"
        R"("formattedText":"f","sourceType":"MEETING","createdAt":1})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","rawText":5,)"
        R"("formattedText":"f","sourceType":"MEETING","createdAt":1})",
        R"(7)",
    };
    for (const char* element : bad) {
        EXPECT_TRUE(decodeVoiceCaptureDrafts("[" + good + "," + element + "]").empty()) << element;
    }
    // Here the outer text is wrong: empty, not an array, cut short, an array inside a string, or
    // followed by extra characters.
    for (const char* whole : {"", "{}", "null", "[", "\"[]\"", "[] x"}) {
        EXPECT_TRUE(decodeVoiceCaptureDrafts(whole).empty()) << whole;
    }
}

TEST(VoiceCaptureDraft, InsertingKeepsTheNewestTwenty) {
    // New drafts go to the front and the oldest falls off the back: after 21 insertions "Draft 1"
    // is gone and "Draft 2" is last.
    std::vector<VoiceCaptureDraft> drafts;
    for (int number = 1; number <= 21; ++number) {
        insertNewestDraft(drafts, draft(number));
    }
    ASSERT_EQ(drafts.size(), 20u);
    EXPECT_EQ(drafts.front().title, "Draft 21");
    EXPECT_EQ(drafts.back().title, "Draft 2");
}

} // namespace
} // namespace qm::voice
