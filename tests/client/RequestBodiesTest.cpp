/*
 * Checks the JSON that the request payloads write, without a server or client. Each row holds a
 * payload already turned into JSON and the text it should equal, and a single test compares the
 * two. The rows together pin down one rule: an absent optional leaves its member out, while an
 * empty text is still written.
 */
#include "client/RequestBodies.hpp"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using json::Value;

// The payload is converted while the table is built, so the test body only compares finished
// values.
struct BodyCase {
    const char* label;
    Value written;
    const char* expected;
};

// Failures show the label instead of a byte dump of the case.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.label;
}

class BodyWriting : public testing::TestWithParam<BodyCase> {};

// Compared as JSON values, so member order does not matter.
TEST_P(BodyWriting, WritesPresentMembersAndLeavesAbsentOnesOut) {
    EXPECT_EQ(GetParam().written, json::parse(GetParam().expected));
}

// The seconds part is 2025-03-01T09:30:12Z. The extra 678 ms show that the fraction is cut off,
// since rounding would give 09:30:13.
const time::Instant march1{std::chrono::seconds(1740821412) + std::chrono::milliseconds(678)};

// Empty braces mean absent and "" means present but empty. The capture rows show both for the
// title: {} writes no member, "" writes "title":"". Members that are not optional, such as the
// content of a pasted conversation, appear even when empty.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BodyWriting,
    testing::Values(
        BodyCase{"capture without title and link", CapturePayload{{}, "note", "NOTE", {}}.toJson(),
                 R"({"content":"note","sourceType":"NOTE"})"},
        BodyCase{"capture with an empty title",
                 CapturePayload{"", "", "URL", "https://example.com/a?b=c"}.toJson(),
                 R"({"title":"","content":"","sourceType":"URL",
                     "sourceUrl":"https://example.com/a?b=c"})"},
        BodyCase{"project with every member",
                 ProjectCreatePayload{"Atlas", "d", "o", "ACTIVE", "MEDIUM", "f", "n"}.toJson(),
                 R"({"name":"Atlas","description":"d","objective":"o","status":"ACTIVE",
                     "priority":"MEDIUM","currentFocus":"f","nextAction":"n"})"},
        BodyCase{"project with the state's members only",
                 ProjectCreatePayload{"Atlas", {}, "", "ACTIVE", "MEDIUM", {}, {}}.toJson(),
                 R"({"name":"Atlas","objective":"","status":"ACTIVE","priority":"MEDIUM"})"},
        BodyCase{"task without a project",
                 TaskCreatePayload{"Write", {}, "TODO", "MEDIUM", {}, {}}.toJson(),
                 R"({"title":"Write","status":"TODO","priority":"MEDIUM"})"},
        BodyCase{"task with a due date, to the second in UTC",
                 TaskCreatePayload{"Write", "d", "TODO", "HIGH", "p1", march1}.toJson(),
                 R"({"title":"Write","description":"d","status":"TODO","priority":"HIGH",
                     "projectId":"p1","dueDate":"2025-03-01T09:30:12Z"})"},
        BodyCase{"pasted conversation with empty texts",
                 ConversationPastePayload{"", "", "", {}, {}}.toJson(),
                 R"({"title":"","content":"","provider":""})"},
        BodyCase{"pasted conversation with project and link",
                 ConversationPastePayload{"t", "c", "CLAUDE", "p", "https://x"}.toJson(),
                 R"({"title":"t","content":"c","provider":"CLAUDE","projectId":"p",
                     "sourceUrl":"https://x"})"},
        BodyCase{"link import with its link only",
                 ConversationURLImportPayload{"https://share", {}, {}}.toJson(),
                 R"({"url":"https://share"})"},
        BodyCase{"link import with title and project",
                 ConversationURLImportPayload{"https://share", "t", "p"}.toJson(),
                 R"({"url":"https://share","title":"t","projectId":"p"})"}));

} // namespace
} // namespace qm::client
