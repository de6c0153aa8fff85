/*
 * Runs the client's operations against the fake server and checks both directions: the method,
 * target and body that arrive there, and what the client makes of the answer. Most tests sign in,
 * make a call and then read the server's latest recorded request. The answers come from the
 * server's own data or, where a malformed one is needed, from a script. Two table-driven groups
 * cover the operations one by one and the task query with its encoding.
 */
#include "ClientServerFixture.hpp"

#include <algorithm>

namespace qm::client {
namespace {

using fake::ScriptedAnswer;

struct WireCase {
    const char* label;
    std::function<void(APIClient&)> call;
    const char* method;
    const char* target;
};

// GoogleTest finds this overload by argument type and names a failing row by its label instead of
// dumping the bytes of the struct.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.label;
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class EndpointOnTheWire : public ClientServerTest,
                          public ::testing::WithParamInterface<WireCase> {};

// Each operation against the server's own answer: the method and raw target it sends, and an
// answer it can read.
TEST_P(EndpointOnTheWire, SendsItsRequestAndReadsTheServersAnswer) {
    const auto& c = GetParam();
    // Must come before the call, because lastRequest() gives the latest request and a later
    // sign-in would take its place.
    signIn();
    EXPECT_NO_THROW(c.call(client));
    const auto request = lastRequest();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EndpointOnTheWire,
    ::testing::Values(
        WireCase{"health", [](APIClient& c) { EXPECT_TRUE(c.health().database); }, "GET",
                 "/api/health"},
        WireCase{"open projects",
                 [](APIClient& c) {
                     const auto projects = c.projects(false);
                     EXPECT_FALSE(projects.empty());
                     // The server's answer is checked as well as the query: with archived=false no
                     // archived project may come back.
                     EXPECT_TRUE(
                         std::none_of(projects.begin(), projects.end(),
                                      [](const Project& p) { return p.status == "ARCHIVED"; }));
                 },
                 "GET", "/api/projects?archived=false"},
        WireCase{"all projects", [](APIClient& c) { c.projects(true); }, "GET",
                 "/api/projects?archived=true"},
        WireCase{"open tasks", [](APIClient& c) { EXPECT_FALSE(c.tasks("open", {}, {}).empty()); },
                 "GET", "/api/tasks?filter=open"},
        WireCase{"inbox", [](APIClient& c) { EXPECT_FALSE(c.inbox().empty()); }, "GET",
                 "/api/inbox"},
        WireCase{"repositories", [](APIClient& c) { c.projectRepositories("proj_atlas"); }, "GET",
                 "/api/projects/proj_atlas/repositories"},
        WireCase{"create project",
                 [](APIClient& c) {
                     const auto project =
                         c.createProject({"Nova", {}, "Ship", "ACTIVE", "MEDIUM", {}, "Plan"});
                     EXPECT_EQ(project.name, "Nova");
                     EXPECT_EQ(project.objective, "Ship");
                 },
                 "POST", "/api/projects"},
        WireCase{
            "create task",
            [](APIClient& c) {
                // A due date in whole seconds has to survive the way out in the body and back in
                // the answer unchanged.
                const time::Instant due{std::chrono::seconds(1740821412)};
                const auto task = c.createTask({"Write", {}, "TODO", "MEDIUM", "proj_atlas", due});
                EXPECT_EQ(task.title, "Write");
                EXPECT_EQ(task.dueDate, due);
            },
            "POST", "/api/tasks"},
        WireCase{"capture",
                 [](APIClient& c) {
                     EXPECT_EQ(c.capture({"T", "body", "NOTE", {}}).rawContent, "body");
                 },
                 "POST", "/api/inbox"},
        WireCase{
            "paste conversation",
            [](APIClient& c) {
                EXPECT_EQ(c.pasteConversation({"Chat", "text", "CHATGPT", {}, {}}).title, "Chat");
            },
            "POST", "/api/conversations/paste"},
        WireCase{"import conversation",
                 [](APIClient& c) {
                     c.importConversationURL({"https://chat.example.com/share/1", {}, {}});
                 },
                 "POST", "/api/conversations/import-url"},
        WireCase{"ask",
                 [](APIClient& c) {
                     const auto result = c.ask("How is Atlas Migration?", std::nullopt);
                     // Guards the dereference below. Inside a lambda ASSERT_TRUE leaves only the
                     // lambda, and the checks on the request still run.
                     ASSERT_TRUE(result.sources);
                     EXPECT_EQ(result.sources->size(), 1U);
                 },
                 "POST", "/api/ask"}));

TEST_F(ClientServerTest, AskAlwaysSendsTheConversationId) {
    signIn();
    client.ask("q", std::nullopt);
    // Without a conversation the key is sent as null and not left out. Both sides are parsed, so
    // the spacing of the body does not matter.
    EXPECT_EQ(json::parse(lastRequest().body),
              json::parse(R"({"question":"q","conversationId":null})"));
    client.ask("q", "conv_7");
    EXPECT_EQ(json::parse(lastRequest().body),
              json::parse(R"({"question":"q","conversationId":"conv_7"})"));
}

TEST_F(ClientServerTest, LoginSendsExactlyEmailAndPassword) {
    // This login is refused; catching the error lets the test go on to the request. The quote in
    // the password shows that the body is escaped properly.
    EXPECT_TRUE(apiErrorOf([&] { client.login("a@b.c", "p\"w"); }));
    EXPECT_EQ(json::parse(server.requests().back().body),
              json::parse(R"({"email":"a@b.c","password":"p\"w"})"));
}

TEST_F(ClientServerTest, ReplacesPathAndQueryOfABaseWithAPrefix) {
    signIn();
    // The path of the base is dropped for the endpoint's own. Its query, already encoded, is kept
    // as it stands where the endpoint has none, and gives way where the endpoint brings one, as
    // the projects call does.
    client.setBaseURL(server.baseURL() + "/prefix/?k=v%20w");
    client.health();
    EXPECT_EQ(lastRequest().target, "/api/health?k=v%20w");
    client.inbox();
    EXPECT_EQ(lastRequest().target, "/api/inbox?k=v%20w");
    client.projects(false);
    EXPECT_EQ(lastRequest().target, "/api/projects?archived=false");
}

TEST_F(ClientServerTest, SendsAnEncodedQueryUnchanged) {
    signIn();
    // An unknown filter is used on purpose: the server repeats it in its refusal, which shows what
    // it read after decoding.
    const auto error = apiErrorOf([&] { client.tasks("over due", {}, {}); });
    EXPECT_EQ(lastRequest().target, "/api/tasks?filter=over%20due");
    ASSERT_TRUE(error);
    // Decoded once by the server.
    EXPECT_STREQ(error->what(), "Unknown filter: over due.");
}

TEST_F(ClientServerTest, SendsAProjectIdAsOneSegmentEncodedOnce) {
    signIn();
    const struct {
        std::string id;
        const char* target;
    } cases[] = {
        {"a/b?c#d%e f", "/api/projects/a%2Fb%3Fc%23d%25e%20f/repositories"},
        // A dot segment reaches the server as it stands, not squashed into "/api/repositories".
        {"..", "/api/projects/../repositories"},
    };
    for (const auto& [id, target] : cases) {
        // The project is stored under the raw id, so its repository is found only if the server
        // decodes the segment back to exactly that text. An id encoded twice would miss it.
        server.addProject({{"id", id},
                           {"name", "Odd"},
                           {"slug", "odd"},
                           {"status", "ACTIVE"},
                           {"health", "ON_TRACK"},
                           {"priority", "LOW"},
                           {"progress", 0}});
        server.setRepositories(id, {json::parse(R"({"id":"r1","name":"atlas","provider":"GITHUB",
                                                    "remoteUrl":"https://x/atlas.git",
                                                    "isPrimary":true})")});
        const auto repositories = client.projectRepositories(id);
        EXPECT_EQ(lastRequest().target, target);
        ASSERT_EQ(repositories.size(), 1U) << id;
        EXPECT_EQ(repositories.front().id, "r1");
        EXPECT_TRUE(repositories.front().isPrimary);
    }
}

TEST_F(ClientServerTest, ReadsTheRepositoriesListFromItsRequiredKey) {
    const auto path = "/api/projects/p/repositories";
    // An empty list is a valid answer, while a missing key or an object in place of the list is a
    // decoding failure and must not pass for a project without repositories. The answers are
    // scripted, so no sign-in is needed.
    server.scriptNext("GET", path, ScriptedAnswer::json(200, R"({"data":{"repositories":[]}})"));
    EXPECT_TRUE(client.projectRepositories("p").empty());
    server.scriptNext("GET", path, ScriptedAnswer::json(200, R"({"data":{}})"));
    EXPECT_THROW(client.projectRepositories("p"), json::DecodeError);
    server.scriptNext("GET", path, ScriptedAnswer::json(200, R"({"data":{"repositories":{}}})"));
    EXPECT_THROW(client.projectRepositories("p"), json::DecodeError);
}

TEST_F(ClientServerTest, ASignInAnswerWithoutItsFlagFails) {
    // Status 200 alone does not count as signed in: the answer must also carry the field the
    // client decodes.
    server.scriptNext("POST", "/api/auth/login", ScriptedAnswer::json(200, R"({"data":{}})"));
    EXPECT_THROW(signIn(), json::DecodeError);
}

// Builds a task whose id doubles as its title. With a null project id the "project" key is left
// out altogether, which makes a task without a project.
json::Value task(const char* id, const char* status, const char* projectId) {
    auto value = json::Value{{"id", id}, {"title", id}, {"status", status}, {"priority", "LOW"}};
    if (projectId) {
        value["project"] = {{"id", projectId}, {"name", projectId}, {"slug", projectId}};
    }
    return value;
}

struct TasksCase {
    const char* filter;
    std::optional<std::string> projectID;
    std::optional<std::string> status;
    const char* query;
    // The ids the server answers with, or the text with which it refuses the query.
    std::vector<std::string> ids;
};

void PrintTo(const TasksCase& c, std::ostream* os) {
    *os << c.query;
}

class TasksQuery : public ClientServerTest, public ::testing::WithParamInterface<TasksCase> {
protected:
    void SetUp() override {
        // t1 and t3 belong to p1, t2 to p2 and t4 to none. The plus sign in t4's status is there
        // because an unencoded plus in a query can be read as a blank.
        server.seed({{},
                     {task("t1", "TODO", "p1"), task("t2", "IN_PROGRESS", "p2"),
                      task("t3", "DONE", "p1"), task("t4", "WAITING+REVIEW", nullptr)},
                     {},
                     {}});
        signIn();
    }
};

TEST_P(TasksQuery, SendsTheItemsInOrderEncodedOnce) {
    const auto& c = GetParam();
    std::vector<std::string> ids;
    try {
        for (const auto& item : client.tasks(c.filter, c.projectID, c.status)) {
            ids.push_back(item.id);
        }
    } catch (const APIError& error) {
        // The refusal text goes into the same list as the ids, so that one comparison serves both
        // the answered and the refused rows.
        ids.push_back(error.what());
    }
    EXPECT_EQ(lastRequest().query, c.query);
    EXPECT_EQ(ids, c.ids);
}

// The open filter leaves out t3, which is done, and adding p1 narrows the rest to t1. " DONE " is
// sent with its blanks and matches no task. In the last row the ampersand is encoded as %26, so
// the text stays one unknown filter and is refused instead of adding a status item.
INSTANTIATE_TEST_SUITE_P(
    Items, TasksQuery,
    ::testing::Values(
        TasksCase{"open", {}, {}, "filter=open", {"t1", "t2", "t4"}},
        TasksCase{"all", "p1", "DONE", "filter=all&projectId=p1&status=DONE", {"t3"}},
        TasksCase{"all", " \t\n", {}, "filter=all", {"t1", "t2", "t3", "t4"}},
        TasksCase{"open", "p1", "", "filter=open&projectId=p1", {"t1"}},
        TasksCase{"all", {}, " DONE ", "filter=all&status=%20DONE%20", {}},
        TasksCase{"all", {}, "WAITING+REVIEW", "filter=all&status=WAITING%2BREVIEW", {"t4"}},
        TasksCase{"open&status=DONE",
                  {},
                  {},
                  "filter=open%26status%3DDONE",
                  {"Unknown filter: open&status=DONE."}}));

} // namespace
} // namespace qm::client
