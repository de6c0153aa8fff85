/*
 * Pins the percent-encoding of path segments and query components, the test for blank text, and
 * the request paths built from ids and filters. All of it is plain string comparison without a
 * server. Values are encoded exactly once, and optional items that are blank drop out of the
 * query.
 */
#include "client/EndpointPaths.hpp"

#include "client/PercentEncoding.hpp"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

TEST(PercentEncoding, EncodesAPathSegmentOnce) {
    EXPECT_EQ(encodePathSegment("a/b?c#d%e f"), "a%2Fb%3Fc%23d%25e%20f");
    // Text that already looks encoded gets no special treatment: its percent sign becomes %25.
    EXPECT_EQ(encodePathSegment("%2F"), "%252F");
    EXPECT_EQ(encodePathSegment("cl-9_x.y~z:@!$&'()*+,;="), "cl-9_x.y~z:@!$&'()*+,;=");
    EXPECT_EQ(encodePathSegment("\xc3\xa9"), "%C3%A9");
}

TEST(PercentEncoding, EncodesAQueryComponentOnce) {
    EXPECT_EQ(encodeQueryComponent("a&b=c+d e%f#g"), "a%26b%3Dc%2Bd%20e%25f%23g");
    // A query component keeps the slash and the question mark, which a path segment encodes; for
    // "&", "=" and "+" it is the other way round.
    EXPECT_EQ(encodeQueryComponent("IN_PROGRESS/x?y:z@"), "IN_PROGRESS/x?y:z@");
    EXPECT_EQ(encodeQueryComponent("\n\xe2\x80\x8b"), "%0A%E2%80%8B");
}

TEST(PercentEncoding, TellsBlankTextByUnicodeWhiteSpace) {
    for (const char* blank : {"", " ", "\t\r\n", "\xc2\xa0", "\xe2\x80\xa8 \xe3\x80\x80"}) {
        EXPECT_TRUE(isBlank(blank)) << blank;
    }
    // The zero-width space is not white space in Unicode, and malformed UTF-8 counts as text: an
    // overlong space, a cut-off sequence and an invalid byte.
    for (const char* text : {"x", " x ", "\xe2\x80\x8b", "\xc0\xa0", "\xc2", "\xff"}) {
        EXPECT_FALSE(isBlank(text)) << text;
    }
}

TEST(EndpointPaths, ProjectsAndRepositories) {
    EXPECT_EQ(projectsPath(false), "/api/projects?archived=false");
    EXPECT_EQ(projectsPath(true), "/api/projects?archived=true");
    EXPECT_EQ(projectRepositoriesPath("team/atlas"), "/api/projects/team%2Fatlas/repositories");
}

struct TasksCase {
    const char* filter;
    std::optional<std::string> projectID;
    std::optional<std::string> status;
    const char* expected;
};

void PrintTo(const TasksCase& c, std::ostream* os) {
    *os << c.expected;
}

class TasksPath : public testing::TestWithParam<TasksCase> {};

TEST_P(TasksPath, BuildsItemsInOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(tasksPath(c.filter, c.projectID, c.status), c.expected);
}

// The filter is sent even when empty. A value that is not blank keeps its outer blanks, so " DONE
// " becomes %20DONE%20.
INSTANTIATE_TEST_SUITE_P(
    Queries, TasksPath,
    testing::Values(TasksCase{"open", {}, {}, "/api/tasks?filter=open"},
                    TasksCase{"", {}, {}, "/api/tasks?filter="},
                    TasksCase{"all", "p1", "IN_PROGRESS",
                              "/api/tasks?filter=all&projectId=p1&status=IN_PROGRESS"},
                    TasksCase{"open", " \n\t", {}, "/api/tasks?filter=open"},
                    TasksCase{"open", "", "", "/api/tasks?filter=open"},
                    TasksCase{"open", {}, " DONE ", "/api/tasks?filter=open&status=%20DONE%20"},
                    TasksCase{
                        "a&b=c", " p 1", {}, "/api/tasks?filter=a%26b%3Dc&projectId=%20p%201"},
                    TasksCase{"c++", {}, "A+B", "/api/tasks?filter=c%2B%2B&status=A%2BB"}));

} // namespace
} // namespace qm::client
