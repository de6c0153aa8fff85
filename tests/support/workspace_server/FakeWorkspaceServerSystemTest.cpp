/*
 * Drives a fake workspace server over real loopback HTTP and checks its sessions, validation,
 * filtering, stored records, request recording, scripted answers and shutdown. The fixture holds
 * the server, and its helpers send a request, sign in and unpack the JSON answer. Signing in
 * stores a cookie in the fixture that later calls send along, so a test that skips this step gets
 * 401 from the endpoints that need a session. Seeding, scripting and expiry go straight to the
 * server object and need no session. Held answers need a second thread, because the client call
 * blocks until its answer arrives.
 */
#include "platform/http/Http.hpp"
#include "platform/json/Json.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

namespace {

using qm::http::HeaderField;
using qm::json::Value;
using qm::testing::FakeWorkspaceServer;
using qm::testing::ScriptedAnswer;

// GoogleTest builds a new fixture object for each test, so records, sessions, scripts and recorded
// requests do not leak from one test into the next. Default options give the server a free port
// and no seeded records.
class WorkspaceServerTest : public ::testing::Test {
protected:
    FakeWorkspaceServer server;
    std::string cookie;

    // Sends one request and waits for the answer. The target is appended as given, so the caller
    // must percent-encode it. Cookie is left out while `cookie` is empty, and Content-Type goes
    // out only together with a body. An error status such as 401 comes back as an ordinary
    // response.
    qm::http::Response call(const std::string& method, const std::string& target,
                            std::optional<std::string> body = std::nullopt,
                            std::string contentType = "application/json") {
        qm::http::Request request;
        request.method = method;
        request.url = server.baseURL() + target;
        if (!cookie.empty()) {
            request.headers.push_back({"Cookie", cookie});
        }
        if (body) {
            request.headers.push_back({"Content-Type", contentType});
        }
        request.body = std::move(body);
        return qm::http::send(request);
    }

    qm::http::Response post(const std::string& target, const Value& body) {
        return call("POST", target, qm::json::dump(body));
    }

    // The ASSERT macros leave only this helper when they fail, so the calling test runs on without
    // a session and its own checks may fail as well.
    void signIn() {
        const auto account = server.account();
        const auto response =
            post("/api/auth/login", {{"email", account.email}, {"password", account.password}});
        ASSERT_EQ(response.status, 200);
        for (const auto& field : response.headers) {
            // Login sets several cookies, so the session is found by name and not by position. The
            // cut at the first ";" drops attributes: "zuvo_session=abc; Path=/" leaves
            // "zuvo_session=abc".
            if (field.name == "Set-Cookie" && field.value.starts_with("zuvo_session=")) {
                cookie = field.value.substr(0, field.value.find(';'));
            }
        }
        ASSERT_FALSE(cookie.empty());
    }

    // Returns the payload by value, since the parsed document it comes from is a temporary. An
    // answer without "data" makes at() throw and so fails the test.
    static Value data(const qm::http::Response& response) {
        return qm::json::parse(response.body).at("data");
    }

    static std::string error(const qm::http::Response& response) {
        return qm::json::parse(response.body).at("error").get<std::string>();
    }

    static std::vector<std::string> ids(const Value& list) {
        std::vector<std::string> result;
        for (const auto& item : list) {
            result.push_back(item.at("id").get<std::string>());
        }
        return result;
    }
};

TEST_F(WorkspaceServerTest, SignInSetsTheSessionAmongOtherCookies) {
    const auto account = server.account();
    const auto wrong = post("/api/auth/login", {{"email", account.email}, {"password", "nope"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(error(wrong), FakeWorkspaceServer::invalidCredentialsText);
    EXPECT_TRUE(server.liveSessions().empty());

    const auto response =
        post("/api/auth/login", {{"email", account.email}, {"password", account.password}});
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(data(response), (Value{{"mustChangePassword", false}}));
    std::vector<std::string> cookies;
    for (const auto& field : response.headers) {
        if (field.name == "Set-Cookie") {
            cookies.push_back(field.value.substr(0, field.value.find('=')));
        }
    }
    // The session sits between two other cookies, so a client that takes just the first or the
    // last Set-Cookie field ends up with the wrong one.
    EXPECT_EQ(cookies, (std::vector<std::string>{"zuvo_csrf", "zuvo_session", "zuvo_theme"}));
    ASSERT_EQ(server.liveSessions().size(), 1u);
}

TEST_F(WorkspaceServerTest, EveryEndpointButHealthNeedsALiveSession) {
    // Each POST will carry "{}", which lacks required fields, and proj_1 does not exist in the
    // empty workspace. A 401 for these shows that the session is checked before the body and
    // before the record is looked up.
    const struct {
        const char* method;
        const char* target;
    } routes[] = {
        {"GET", "/api/projects?archived=false"},
        {"POST", "/api/projects"},
        {"GET", "/api/projects/proj_1/repositories"},
        {"GET", "/api/tasks?filter=open"},
        {"POST", "/api/tasks"},
        {"GET", "/api/inbox"},
        {"POST", "/api/inbox"},
        {"POST", "/api/conversations/paste"},
        {"POST", "/api/conversations/import-url"},
        {"POST", "/api/ask"},
    };
    const auto expectRefused = [&](const char* when) {
        for (const auto& route : routes) {
            const auto response =
                call(route.method, route.target,
                     std::string(route.method) == "POST" ? std::optional<std::string>("{}")
                                                         : std::nullopt);
            EXPECT_EQ(response.status, 401) << when << " " << route.method << " " << route.target;
            EXPECT_EQ(error(response), FakeWorkspaceServer::unauthenticatedText);
        }
    };
    expectRefused("without a cookie");
    cookie = "zuvo_session=made-up";
    expectRefused("with an unknown session");
    signIn();
    // The fixture's cookie stays as it was, so the next run presents a value that was valid a
    // moment ago.
    server.expireSessions();
    expectRefused("after the sessions expired");

    cookie.clear();
    const auto health = call("GET", "/api/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(qm::json::parse(health.body),
              (Value{{"status", "ok"}, {"app", true}, {"database", true}}));
}

TEST_F(WorkspaceServerTest, RejectsBadBodiesWithAnErrorText) {
    signIn();
    // 1e400 fits the JSON grammar but exceeds the range of a double, and it is refused with the
    // same text as a body that does not parse. The case with two null fields complains about
    // question alone, because a null conversationId is allowed. The "extra" case shows that the
    // ban on null also covers fields the endpoint does not require.
    const struct {
        const char* target;
        std::string body;
        std::string contentType;
        const char* error;
    } cases[] = {
        {"/api/tasks", R"({"title":"t","status":"TODO","priority":"LOW"})", "text/plain",
         "Content-Type must be application/json."},
        {"/api/tasks", "not json", "application/json", "Request body must be a JSON object."},
        {"/api/tasks", "[]", "application/json", "Request body must be a JSON object."},
        {"/api/tasks", R"({"title":"t","status":"TODO","priority":"LOW","n":1e400})",
         "application/json", "Request body must be a JSON object."},
        {"/api/tasks", R"({"status":"TODO","priority":"LOW"})", "application/json",
         "Missing required field: title."},
        {"/api/tasks", R"({"title":"t","status":"TODO","priority":"LOW","projectId":null})",
         "application/json", "Field must not be null: projectId."},
        {"/api/tasks", R"({"title":"t","status":"TODO","priority":"LOW","dueDate":"2025-03-01"})",
         "application/json", "Invalid date: 2025-03-01"},
        {"/api/tasks", R"({"title":"t","status":"TODO","priority":"LOW","projectId":"nope"})",
         "application/json", "Unknown project: nope."},
        {"/api/projects", R"({"name":5,"status":"ACTIVE","priority":"MEDIUM"})", "application/json",
         "Field must be a string: name."},
        {"/api/projects", R"({"name":"n","status":"ACTIVE","priority":"MEDIUM","extra":null})",
         "application/json", "Field must not be null: extra."},
        {"/api/inbox", R"({"content":"c"})", "application/json",
         "Missing required field: sourceType."},
        {"/api/conversations/paste", R"({"title":"t","content":"c"})", "application/json",
         "Missing required field: provider."},
        {"/api/conversations/import-url", R"({"url":"ftp://example.com/c"})", "application/json",
         "url must be an http or https link."},
        {"/api/ask", R"({"question":"q"})", "application/json",
         "Missing required field: conversationId."},
        {"/api/ask", R"({"question":null,"conversationId":null})", "application/json",
         "Field must not be null: question."},
        {"/api/auth/login", R"({"email":"a@b"})", "application/json",
         "Missing required field: password."},
    };
    for (const auto& c : cases) {
        const auto response = call("POST", c.target, c.body, c.contentType);
        EXPECT_EQ(response.status, 400) << c.target << " " << c.body;
        EXPECT_EQ(error(response), c.error) << c.target << " " << c.body;
    }
    EXPECT_EQ(server.contents().tasks.size(), 0u);
}

TEST_F(WorkspaceServerTest, TasksFollowFilterProjectAndStatus) {
    const Value alpha{{"id", "p/1"}, {"name", "Alpha"}, {"slug", "alpha"}};
    server.addProject(alpha);
    // Adds a task straight to the workspace. A null `due` leaves out dueDate altogether, while a
    // task outside Alpha gets an explicit null project. The years 2000 and 2999 keep past and
    // future fixed whatever the clock says.
    const auto task = [&](const char* id, const char* status, const char* due, bool inAlpha) {
        Value t{{"id", id},
                {"title", id},
                {"status", status},
                {"priority", "LOW"},
                {"project", inAlpha ? alpha : Value(nullptr)}};
        if (due) {
            t["dueDate"] = due;
        }
        server.addTask(t);
    };
    task("late", "TODO", "2000-01-01T00:00:00Z", true);
    task("future", "IN_PROGRESS", "2999-01-01T00:00:00Z", true);
    task("done", "DONE", "2000-01-01T00:00:00Z", true);
    task("cancelled", "CANCELLED", nullptr, false);
    task("loose", "IN PROGRESS", nullptr, false);
    signIn();
    // The conditions are combined. For "filter=open&projectId=p%2F1&status=IN_PROGRESS", open
    // keeps late, future and loose, the project drops loose, and the status leaves future. "done"
    // has the same past date as "late" but is not overdue, because its status is no longer open.
    // An unknown project gives an empty list with status 200, and results keep the order in which
    // tasks were added.
    const struct {
        const char* query;
        std::vector<std::string> expected;
    } cases[] = {
        {"filter=open", {"late", "future", "loose"}},
        {"filter=overdue", {"late"}},
        {"filter=all", {"late", "future", "done", "cancelled", "loose"}},
        {"filter=all&projectId=p%2F1", {"late", "future", "done"}},
        {"filter=open&projectId=p%2F1&status=IN_PROGRESS", {"future"}},
        {"filter=all&status=DONE", {"done"}},
        {"filter=all&projectId=other", {}},
        // Queries are form-decoded: "+" is a blank, "%2B" a plus.
        {"filter=all&status=IN+PROGRESS", {"loose"}},
        {"filter=all&status=IN%2BPROGRESS", {}},
    };
    for (const auto& c : cases) {
        const auto response = call("GET", std::string("/api/tasks?") + c.query);
        ASSERT_EQ(response.status, 200) << c.query;
        EXPECT_EQ(ids(data(response)), c.expected) << c.query;
    }
    const auto unknown = call("GET", "/api/tasks?filter=later");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(error(unknown), "Unknown filter: later.");
}

TEST_F(WorkspaceServerTest, CreatedRecordsAppearInLaterLists) {
    signIn();
    const auto project = post("/api/projects", {{"name", "New Thing"},
                                                {"objective", "Ship"},
                                                {"status", "ACTIVE"},
                                                {"priority", "MEDIUM"}});
    ASSERT_EQ(project.status, 201);
    const auto created = data(project);
    EXPECT_EQ(created.at("slug"), "new-thing");
    EXPECT_EQ(created.at("progress"), 0);
    EXPECT_EQ(created.at("_count"), (Value{{"tasks", 0}, {"blockers", 0}, {"ideas", 0}}));
    // An optional field that was not sent is left out of the record instead of being stored as
    // null.
    EXPECT_FALSE(created.contains("description"));
    const auto projectId = created.at("id").get<std::string>();

    const auto task = post("/api/tasks", {{"title", "First"},
                                          {"status", "TODO"},
                                          {"priority", "MEDIUM"},
                                          {"projectId", projectId},
                                          {"dueDate", "2030-01-01T00:00:00Z"}});
    ASSERT_EQ(task.status, 201);
    EXPECT_EQ(data(task).at("project"),
              (Value{{"id", projectId}, {"name", "New Thing"}, {"slug", "new-thing"}}));
    const auto loose =
        post("/api/tasks", {{"title", "Loose"}, {"status", "TODO"}, {"priority", "LOW"}});
    EXPECT_TRUE(data(loose).at("project").is_null());

    const auto entry = post("/api/inbox", {{"content", "a note"}, {"sourceType", "NOTE"}});
    ASSERT_EQ(entry.status, 201);
    EXPECT_EQ(data(entry).at("rawContent"), "a note");
    EXPECT_EQ(data(entry).at("processingStatus"), "NEW");

    const auto projects = data(call("GET", "/api/projects?archived=false"));
    ASSERT_EQ(projects.size(), 1u);
    // Two tasks exist by now, but only "First" names this project, so the count rises from 0 to 1.
    EXPECT_EQ(projects[0].at("_count").at("tasks"), 1);
    EXPECT_EQ(ids(data(call("GET", "/api/tasks?filter=open"))),
              (std::vector<std::string>{data(task).at("id"), data(loose).at("id")}));
    EXPECT_EQ(ids(data(call("GET", "/api/inbox"))), std::vector<std::string>{data(entry).at("id")});

    const auto paste = post(
        "/api/conversations/paste",
        {{"title", "Chat"}, {"content", "..."}, {"provider", "OTHER"}, {"projectId", projectId}});
    EXPECT_EQ(paste.status, 201);
    EXPECT_EQ(data(paste).at("projectId"), projectId);
    const auto imported =
        post("/api/conversations/import-url", {{"url", "https://example.com/c/1"}});
    EXPECT_EQ(data(imported).at("title"), "https://example.com/c/1");
}

TEST_F(WorkspaceServerTest, ProjectsRepositoriesAndAsk) {
    server.seed(qm::testing::demoWorkspace());
    server.setRepositories("proj_harbor", {});
    signIn();
    EXPECT_EQ(ids(data(call("GET", "/api/projects?archived=false"))),
              (std::vector<std::string>{"proj_atlas", "proj_harbor", "proj_lumen"}));
    EXPECT_EQ(data(call("GET", "/api/projects?archived=true")).size(), 4u);

    EXPECT_EQ(ids(data(call("GET", "/api/projects/proj_atlas/repositories")).at("repositories")),
              (std::vector<std::string>{"repo_billing", "repo_infra"}));
    EXPECT_EQ(data(call("GET", "/api/projects/proj_harbor/repositories")),
              (Value{{"repositories", Value::array()}}));
    EXPECT_EQ(call("GET", "/api/projects/nope/repositories").status, 404);

    // An id holding "/" is one segment only when encoded.
    server.addProject({{"id", "a/b c"}, {"name", "Odd"}, {"slug", "odd"}});
    // The path is split at "/" before its parts are decoded: "a%2Fb%20c" is one part and becomes
    // the id "a/b c", while "a/b%20c" makes two parts and finds nothing. No repositories were set
    // for this project, and still it answers 200.
    EXPECT_EQ(call("GET", "/api/projects/a%2Fb%20c/repositories").status, 200);
    EXPECT_EQ(call("GET", "/api/projects/a/b%20c/repositories").status, 404);

    // A null conversationId starts a conversation with a generated id, while "conv_7" is returned
    // as sent although nothing here created it. The sources depend on the question: the one about
    // atlas brings up proj_atlas, the other gets an empty list.
    const auto fresh = data(
        post("/api/ask", {{"question", "How is atlas migration?"}, {"conversationId", nullptr}}));
    EXPECT_THAT(fresh.at("conversationId").get<std::string>(), ::testing::StartsWith("conv_"));
    EXPECT_EQ(ids(fresh.at("sources")), std::vector<std::string>{"proj_atlas"});
    const auto continued =
        data(post("/api/ask", {{"question", "Anything else?"}, {"conversationId", "conv_7"}}));
    EXPECT_EQ(continued.at("conversationId"), "conv_7");
    EXPECT_TRUE(continued.at("sources").empty());
}

TEST_F(WorkspaceServerTest, RecordsRawRequests) {
    // Built by hand because call() cannot pass extra header fields. The method is left at its
    // default, which arrives as GET, and there is no session: a request is recorded even when it
    // is refused.
    qm::http::Request request;
    request.url = server.baseURL() + "/api/tasks?filter=a%20b&x=%2F";
    request.headers = {{"accept", "application/json"}, {"X-Mixed-Case", "v"}};
    qm::http::send(request);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/tasks?filter=a%20b&x=%2F");
    EXPECT_EQ(seen[0].path, "/api/tasks");
    EXPECT_EQ(seen[0].query, "filter=a%20b&x=%2F");
    // ElementsAre demands exactly these three fields in this order, so any other header added by
    // the client would fail the test. For Host just the name is compared, since its value depends
    // on the port.
    EXPECT_THAT(seen[0].headers,
                ::testing::ElementsAre(::testing::Field(&qm::testing::HeaderField::name, "Host"),
                                       qm::testing::HeaderField{"accept", "application/json"},
                                       qm::testing::HeaderField{"X-Mixed-Case", "v"}));
    EXPECT_EQ(seen[0].header("ACCEPT"), "application/json");
}

TEST_F(WorkspaceServerTest, ScriptedAnswersReplaceTheServersOwn) {
    server.scriptAlways("GET", "/api/health",
                        ScriptedAnswer::raw(503, "<html>down</html>", "text/html"));
    server.scriptNext("GET", "/api/health", ScriptedAnswer::json(500, R"({"ok":false})"));
    EXPECT_EQ(call("GET", "/api/health").status, 500); // the next-request script first
    EXPECT_EQ(call("GET", "/api/health").body, "<html>down</html>");
    EXPECT_EQ(call("GET", "/api/health").status, 503);
    // A query does not change the route.
    EXPECT_EQ(call("GET", "/api/health?x=1").status, 503);
    server.clearScripts();
    EXPECT_EQ(call("GET", "/api/health").status, 200);

    // A held real answer: the server's own 401 once released.
    server.scriptNext("GET", "/api/inbox", ScriptedAnswer::serverOwn().held());
    auto pending = std::async(std::launch::async, [&] { return call("GET", "/api/inbox"); });
    // The connection must be held before the next check; otherwise the timeout there could occur
    // merely because the request had not arrived yet.
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    server.releaseHeld();
    EXPECT_EQ(pending.get().status, 401);
    EXPECT_EQ(server.heldCount(), 0u);
}

TEST(WorkspaceServerStopTest, StopEndsHeldAnswersAndFreesThePort) {
    auto server = std::make_unique<FakeWorkspaceServer>();
    server->scriptAlways("GET", "/hang", ScriptedAnswer::json(200, "{}").held());
    qm::http::Request request;
    request.url = server->baseURL() + "/hang";
    // Turns the outcome into a bool: true only for a transport error of kind connection. A proper
    // answer or another kind of transport error gives false, and any other exception is rethrown
    // by pending.get().
    auto pending = std::async(std::launch::async, [&] {
        try {
            qm::http::send(request);
            return false;
        } catch (const qm::http::TransportError& error) {
            return error.kind() == qm::http::TransportError::Kind::connection;
        }
    });
    ASSERT_TRUE(server->waitForHeld(1));
    const auto port = server->port();
    server.reset();
    // The client gets a connection error and not the scripted 200, so destroying the server ends a
    // held answer without sending it.
    EXPECT_TRUE(pending.get());
    qm::testing::ServerOptions again;
    again.port = port;
    // Asking for the same port straight away shows that the old listener no longer occupies it.
    // The temporary server is destroyed at the end of the statement.
    EXPECT_NO_THROW(FakeWorkspaceServer{again});
}

} // namespace
