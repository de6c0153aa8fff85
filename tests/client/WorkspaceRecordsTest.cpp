/*
 * Checks how workspace records are read from JSON, written back, compared and hashed. A table
 * changes one member of a valid object at a time and expects a list holding that object to read,
 * or to fail with a text that locates the fault. Separate tests cover what a pass or fail cannot
 * show: the values read, the difference between empty and absent, and the envelope around an
 * answer. The last tests write records and read them back, and hold equality and hashes to the
 * same members.
 */
#include "client/WorkspaceRecords.hpp"

#include "client/APIEnvelope.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qm::client {
namespace {

using json::Value;
using namespace std::chrono_literals;

time::Instant at(std::int64_t unixSeconds) {
    return time::Instant(std::chrono::seconds(unixSeconds));
}

// 2025-03-01T09:30:12Z
constexpr std::int64_t march1 = 1740821412;

// One valid object per record, with every required member and a few optional ones.
Value validObject(std::string_view kind) {
    // The transparent comparator lets find() take a string_view without building a std::string.
    static const std::map<std::string, std::string, std::less<>> objects{
        {"project",
         R"({"id":"p1","name":"Atlas","slug":"atlas","status":"ACTIVE","health":"ON_TRACK",
             "priority":"HIGH","progress":40,"_count":{"tasks":3}})"},
        {"area", R"({"id":"a1","name":"Work"})"},
        {"counts", R"({"tasks":1,"blockers":0,"ideas":2})"},
        {"task", R"({"id":"t1","title":"Write","status":"TODO","priority":"LOW",
                     "project":{"id":"p1","name":"Atlas","slug":"atlas"}})"},
        {"inbox", R"({"id":"i1","rawContent":"note","sourceType":"NOTE",
                      "processingStatus":"NEW"})"},
        {"conversation", R"({"id":"c1","title":"Chat","provider":"CHATGPT"})"},
        {"repository", R"({"id":"r1","name":"atlas","provider":"GITHUB",
                           "remoteUrl":"git@example.com:atlas.git","isPrimary":true})"},
        {"source", R"({"key":"k","id":"s1"})"},
        {"ask", R"({"answer":"Yes","sources":[{"id":"s1"}]})"},
        {"login", R"({"mustChangePassword":false})"},
        {"health", R"({"status":"ok","app":true,"database":true})"},
    };
    // Parses anew on each call, so a caller may change the result freely. The lookup is not
    // checked: `kind` has to be one of the keys above.
    return json::parse(objects.find(kind)->second);
}

// Reads a list of two elements of `kind`, as an answer would carry them.
void readList(std::string_view kind, const Value& list) {
    // Turns the kind, known only at run time, into a record type fixed at compile time. The keys
    // have to match those in validObject(), since a case uses the same kind for both. The decoded
    // lists are dropped because only a thrown error matters here.
    static const std::map<std::string, std::function<void(const Value&)>, std::less<>> readers{
        {"project",
         [](const Value& v) {
             json::decode<std::vector<Project>>(v);
         }},
        {"area",
         [](const Value& v) {
             json::decode<std::vector<Area>>(v);
         }},
        {"counts",
         [](const Value& v) {
             json::decode<std::vector<ProjectCounts>>(v);
         }},
        {"task",
         [](const Value& v) {
             json::decode<std::vector<TaskItem>>(v);
         }},
        {"inbox",
         [](const Value& v) {
             json::decode<std::vector<InboxEntry>>(v);
         }},
        {"conversation",
         [](const Value& v) {
             json::decode<std::vector<PastedConversation>>(v);
         }},
        {"repository",
         [](const Value& v) {
             json::decode<std::vector<BackendProjectRepository>>(v);
         }},
        {"source",
         [](const Value& v) {
             json::decode<std::vector<AskSource>>(v);
         }},
        {"ask",
         [](const Value& v) {
             json::decode<std::vector<AskResult>>(v);
         }},
        {"login",
         [](const Value& v) {
             json::decode<std::vector<LoginResult>>(v);
         }},
        {"health",
         [](const Value& v) {
             json::decode<std::vector<HealthStatus>>(v);
         }},
    };
    readers.find(kind)->second(list);
}

struct MemberCase {
    const char* kind;
    const char* member;
    // The member's JSON value; nullptr removes the member.
    const char* value;
    // A part of the failure text; nullptr when the list must read.
    const char* failure;
};

// Streaming a null char pointer is undefined, so a removed member is printed as "(missing)".
void PrintTo(const MemberCase& c, std::ostream* os) {
    *os << c.kind << "." << c.member << "=" << (c.value ? c.value : "(missing)");
}

class MemberReading : public testing::TestWithParam<MemberCase> {};

// The second element carries the case, so a failure shows one bad element failing the list.
TEST_P(MemberReading, ReadsOrFailsTheWholeList) {
    const auto& c = GetParam();
    auto bad = validObject(c.kind);
    if (c.value) {
        // Replaces the member or adds it: "extra", "counts" and "RawContent" are not in the valid
        // objects, so those cases test a key the record does not read.
        bad[c.member] = json::parse(c.value);
    } else {
        bad.erase(c.member);
    }
    // The untouched element comes first, so the "[1]" in the expected texts also proves that the
    // reported index is that of the bad element.
    const Value list = Value::array({validObject(c.kind), bad});
    if (!c.failure) {
        EXPECT_NO_THROW(readList(c.kind, list));
        return;
    }
    // The error's text is examined, which EXPECT_THROW alone would not allow. An exception of
    // another type leaves the test body and fails the test too.
    try {
        readList(c.kind, list);
        FAIL() << "the list was read";
    } catch (const json::DecodeError& error) {
        // A part is enough, so a row may give the path, the reason or both.
        EXPECT_NE(std::string(error.what()).find(c.failure), std::string::npos) << error.what();
    }
}

// A failure text gives the path from the list down: in "[1].sources[1].id" the second result's
// second source lacks its id. A whole number may be written as 40.0, but not as 40.5 or as text,
// and 9223372036854775808 fails because it is one above the largest signed 64-bit value. A date
// needs a time of day, so "2025-03-01" fails, as does a month 13.
INSTANTIATE_TEST_SUITE_P(
    Records, MemberReading,
    testing::Values(
        // Required members: missing, null, wrong type; whole numbers only.
        MemberCase{"project", "progress", nullptr, "[1].progress: required member is missing"},
        MemberCase{"project", "progress", "null", "[1].progress: required member is null"},
        MemberCase{"project", "progress", "40.5", "[1].progress: expected integer"},
        MemberCase{"project", "progress", "\"40\"", "[1].progress: expected integer"},
        MemberCase{"project", "progress", "40.0", nullptr},
        MemberCase{"project", "progress", "9223372036854775808", "[1].progress"},
        MemberCase{"project", "name", "5", "[1].name: expected string"},
        // Optional members: null is absent, but a wrong type still fails.
        MemberCase{"project", "description", "null", nullptr},
        MemberCase{"project", "description", "5", "[1].description: expected string"},
        MemberCase{"project", "_count", "null", nullptr},
        MemberCase{"project", "_count", "[]", "[1]._count: expected object"},
        MemberCase{"project", "_count", R"({"tasks":1.5})", "[1]._count.tasks: expected integer"},
        MemberCase{"project", "counts", "\"not read\"", nullptr},
        MemberCase{"project", "area", R"({"id":"a"})", "[1].area.name: required member"},
        MemberCase{"project", "lastActivityAt", "\"2025-03-01\"", "Invalid date: 2025-03-01"},
        MemberCase{"project", "targetDate", "1740821412", "[1].targetDate: expected string"},
        MemberCase{"project", "lastActivityAt", "\"2025-03-01T09:30:12.345Z\"", nullptr},
        MemberCase{"project", "lastActivityAt", "\"2025-03-01T11:30:12+02:00\"", nullptr},
        MemberCase{"area", "icon", "true", "[1].icon: expected string"},
        MemberCase{"counts", "ideas", "\"2\"", "[1].ideas: expected integer"},
        MemberCase{"task", "project", "null", nullptr},
        MemberCase{"task", "project", R"({"id":"p","name":"n"})",
                   "[1].project.slug: required member is missing"},
        MemberCase{"task", "dueDate", "\"soon\"", "Invalid date: soon"},
        MemberCase{"task", "completedAt", "\"2025-03-01T09:30:12Z\"", nullptr},
        // Keys are matched with their letter case.
        MemberCase{"inbox", "rawContent", nullptr, "[1].rawContent: required member is missing"},
        MemberCase{"inbox", "RawContent", "\"x\"", nullptr},
        MemberCase{"inbox", "title", "null", nullptr},
        MemberCase{"conversation", "provider", "null", "[1].provider: required member is null"},
        MemberCase{"conversation", "createdAt", "\"2025-13-01T00:00:00Z\"", "Invalid date"},
        MemberCase{"repository", "isPrimary", "\"true\"", "[1].isPrimary: expected boolean"},
        MemberCase{"repository", "isPrimary", nullptr, "[1].isPrimary: required member"},
        MemberCase{"repository", "defaultBranch", "null", nullptr},
        MemberCase{"source", "id", nullptr, "[1].id: required member is missing"},
        MemberCase{"source", "key", "null", nullptr},
        MemberCase{"ask", "sources", R"([{"id":"s"},{"key":"k"}])",
                   "[1].sources[1].id: required member is missing"},
        MemberCase{"ask", "sources", "{}", "[1].sources: expected array"},
        MemberCase{"ask", "conversationId", "null", nullptr},
        MemberCase{"login", "mustChangePassword", nullptr, "[1].mustChangePassword"},
        MemberCase{"health", "database", "\"yes\"", "[1].database: expected boolean"},
        MemberCase{"health", "extra", "\"ignored\"", nullptr}));

TEST(ProjectReading, ReadsCountsOnlyFromTheUnderscoreKey) {
    auto object = validObject("project");
    EXPECT_EQ(json::decode<Project>(object).counts, (ProjectCounts{3, std::nullopt, std::nullopt}));

    // An empty object still gives counts, with each number absent; only a missing or null "_count"
    // leaves the counts themselves absent.
    object["_count"] = Value::object();
    EXPECT_EQ(json::decode<Project>(object).counts, ProjectCounts{});

    object.erase("_count");
    // With "_count" gone, a reader that fell back to "counts" would give 3 tasks here.
    object["counts"] = json::parse(R"({"tasks":3})");
    EXPECT_EQ(json::decode<Project>(object).counts, std::nullopt);
}

TEST(ProjectReading, TellsAnEmptyTextFromAnAbsentOne) {
    auto object = validObject("project");
    object["description"] = "";
    EXPECT_EQ(json::decode<Project>(object).description, std::optional<std::string>(""));
    // Null reads like a missing member, while the empty text above stays a value.
    object["description"] = nullptr;
    EXPECT_EQ(json::decode<Project>(object).description, std::nullopt);
}

TEST(ProjectReading, ReadsDatesWithAndWithoutFractionsAndOffsets) {
    auto object = validObject("project");
    object["lastActivityAt"] = "2025-03-01T09:30:12.345Z";
    object["targetDate"] = "2025-03-01T10:30:12+01:00";
    const auto project = json::decode<Project>(object);
    // The fraction is kept to the millisecond. In the next check, 10:30:12 at +01:00 is 09:30:12
    // UTC, the same instant as march1.
    EXPECT_EQ(project.lastActivityAt, at(march1) + 345ms);
    EXPECT_EQ(project.targetDate, at(march1));
}

TEST(AskReading, TellsAnEmptySourceListFromAMissingOne) {
    // An empty list has to come back as a present, empty vector; an optional without a value would
    // not equal it.
    EXPECT_EQ(json::decodeText<AskResult>(R"({"answer":"a","sources":[]})").sources,
              std::vector<AskSource>{});
    EXPECT_EQ(json::decodeText<AskResult>(R"({"answer":"a"})").sources, std::nullopt);
}

TEST(EnvelopeReading, ReadsItsThreeMembersStrictly) {
    using Envelope = APIEnvelope<std::vector<Project>>;
    const auto full = json::decodeText<Envelope>(R"({"ok":true,"data":[],"error":"x"})");
    EXPECT_EQ(full.ok, true);
    EXPECT_EQ(full.data, std::vector<Project>{});
    EXPECT_EQ(full.error, "x");

    const auto nulls = json::decodeText<Envelope>(R"({"ok":null,"data":null,"error":null})");
    // These are optionals, so this tests that each one is absent, not that `ok` is false: a
    // present false would fail here as well.
    EXPECT_FALSE(nulls.ok || nulls.data || nulls.error);

    // Wrong types are refused in each member: a text for `ok`, an object for `error`, a project
    // without its required members in `data`, and finally an array in place of the envelope.
    EXPECT_THROW(json::decodeText<Envelope>(R"({"ok":"yes"})"), json::DecodeError);
    EXPECT_THROW(json::decodeText<Envelope>(R"({"error":{"text":"x"}})"), json::DecodeError);
    EXPECT_THROW(json::decodeText<Envelope>(R"({"data":[{"id":"p"}]})"), json::DecodeError);
    EXPECT_THROW(json::decodeText<Envelope>("[]"), json::DecodeError);
}

// An error answer may carry data of any shape. EmptyResponse accepts them all, so the error text
// can be read whatever stands beside it.
TEST(EnvelopeReading, AnErrorEnvelopeAcceptsAnyData) {
    for (const char* data : {"5", "\"text\"", "[1,2]", R"({"any":null})", "true"}) {
        const auto text = std::string(R"({"ok":false,"error":"E","data":)") + data + "}";
        EXPECT_EQ(json::decodeText<APIEnvelope<EmptyResponse>>(text).error, "E") << data;
    }
}

// Fills every optional member, so a member lost in writing or reading shows up. The values go in
// by position and have to follow the order in which Project declares its members. The empty text
// and the negative progress must survive too, and the two dates lie a day apart so that a swap is
// noticed.
Project fullProject() {
    return {"p1",
            "Atlas",
            "atlas",
            "",
            "Ship it",
            "ACTIVE",
            "AT_RISK",
            "HIGH",
            -7,
            "focus",
            "next",
            "blocked",
            at(march1),
            at(march1 + 86400),
            "summary",
            Area{"a1", "Work", "desc", "briefcase"},
            ProjectCounts{1, 2, 3}};
}

TEST(RecordRoundTrip, WritingAndReadingGivesTheSameRecord) {
    const auto project = fullProject();
    EXPECT_EQ(json::decode<Project>(json::encode(project)), project);
    // The opposite of fullProject(): each optional member is absent and has to stay so after the
    // round trip.
    const Project minimal{"p", "n", "s", {}, {}, "A", "B", "C", 0, {}, {}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(json::decode<Project>(json::encode(minimal)), minimal);
    // Counts are written under the key the reader looks for, and an absent member is left out
    // rather than written as null.
    EXPECT_TRUE(json::encode(project).contains("_count"));
    EXPECT_FALSE(json::encode(minimal).contains("description"));

    const TaskItem task{"t",        "title",    "d",        "IN_PROGRESS",
                        "HIGH",     at(march1), at(march1), ProjectReference{"p", "n", "s"},
                        at(march1), at(march1)};
    EXPECT_EQ(json::decode<TaskItem>(json::encode(task)), task);

    // The last member stays empty, so this record mixes present and absent optionals.
    const InboxEntry entry{"i", "t", "raw", "URL", "https://x", "NEW", at(march1), {}};
    EXPECT_EQ(json::decode<InboxEntry>(json::encode(entry)), entry);

    const PastedConversation conversation{"c", "t", "CLAUDE", "p", at(march1)};
    EXPECT_EQ(json::decode<PastedConversation>(json::encode(conversation)), conversation);

    const BackendProjectRepository repository{"r", "n", "GITHUB", "https://x", "main", false};
    EXPECT_EQ(json::decode<BackendProjectRepository>(json::encode(repository)), repository);

    // Covers nesting: a list of records inside an optional member.
    const AskResult ask{"a", std::vector<AskSource>{{"k", "s", "doc", "Doc", "/d"}}, "c"};
    EXPECT_EQ(json::decode<AskResult>(json::encode(ask)), ask);
}

TEST(RecordEquality, UsesEveryMemberAndKeepsHashesConsistent) {
    const auto project = fullProject();
    auto copy = project;
    EXPECT_EQ(copy, project);
    // Equal records must have equal hashes, or unordered containers would lose them. The reverse
    // is no general rule of std::hash; the unequal hashes expected below are a stricter demand on
    // how these records mix their members.
    EXPECT_EQ(std::hash<Project>{}(copy), std::hash<Project>{}(project));

    auto emptySummary = project;
    auto absentSummary = project;
    // The two copies differ only in whether the summary is present, so a hash that treats an
    // absent text as an empty one fails here.
    emptySummary.summary = "";
    absentSummary.summary.reset();
    EXPECT_NE(emptySummary, absentSummary);
    EXPECT_NE(std::hash<Project>{}(emptySummary), std::hash<Project>{}(absentSummary));

    auto otherCounts = project;
    // Changes one number, 3 to 4, inside the nested counts; equality has to look into the optional
    // and not just at its presence.
    otherCounts.counts->ideas = 4;
    EXPECT_NE(otherCounts, project);

    const AskSource first{{}, "s1", {}, {}, {}};
    const AskSource second{{}, "s2", {}, {}, {}};
    // Both results hold the same two sources, so only their order differs. A hash that combined
    // the elements without regard to order, such as a plain sum, would give the same value for
    // both.
    const AskResult ordered{"a", std::vector{first, second}, {}};
    const AskResult reversed{"a", std::vector{second, first}, {}};
    EXPECT_NE(ordered, reversed);
    EXPECT_NE(std::hash<AskResult>{}(ordered), std::hash<AskResult>{}(reversed));
}

} // namespace
} // namespace qm::client
