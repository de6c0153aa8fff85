// The workspace operations against the fake workspace server over loopback HTTP.

#include "StateFixture.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>

namespace qm::testing {
namespace {

using app::AppState;

// Gives each test a fake server of its own and a state that points at it but is still signed out.
// Tests that need a session call signIn themselves, so they can script answers or clear the
// request log before or after it.
class WorkspaceOperationsTest : public StateFixture {
protected:
    // The address and e-mail are stored before makeState, so the state finds them when it is
    // built. The server is a member and therefore already constructed when this body asks for its
    // address.
    WorkspaceOperationsTest() {
        settings->setText(app::Settings::serverAddressKey,
                          QString::fromStdString(server.baseURL()));
        settings->setText(app::Settings::emailKey, QString::fromStdString(server.account().email));
        state = makeState();
    }

    static ServerOptions options() {
        ServerOptions result;
        result.seed = demoWorkspace();
        return result;
    }

    // The assertion leaves only this helper when it fails; the calling test runs on. A successful
    // sign-in also runs a full refresh, so it uses up any answer scripted earlier for those GET
    // paths.
    void signIn() {
        QCoro::waitFor(state->signIn(server.account().password));
        ASSERT_TRUE(state->isAuthenticated()) << state->errorMessage().value_or("");
    }

    // Works on a copy of the server's log and keeps its order, so back() is the latest match. The
    // query is a separate field and takes no part in the comparison.
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) {
        auto all = server.requests();
        std::erase_if(all, [&](const auto& request) {
            return request.method != method || request.path != path;
        });
        return all;
    }

    // With no matching POST the test is marked failed and a default value comes back, since back()
    // must not be called on an empty vector.
    json::Value lastBody(const std::string& path) {
        const auto posts = requestsTo("POST", path);
        EXPECT_FALSE(posts.empty());
        return posts.empty() ? json::Value() : json::parse(posts.back().body);
    }

    // Declared before the state, so it is destroyed after it: the state never outlives the server
    // it talks to.
    FakeWorkspaceServer server{options()};
    std::unique_ptr<AppState> state;
};

TEST_F(WorkspaceOperationsTest, SignInSendsTheTrimmedEmailAndTheUntrimmedPasswordThenSyncs) {
    // The padding must be gone both from the login body and from the stored setting, which are
    // checked separately below.
    state->saveEmail("  " + server.account().email + " \n");
    server.clearRequests();
    signIn();

    const auto login = lastBody("/api/auth/login");
    EXPECT_EQ(login["email"], server.account().email);
    EXPECT_EQ(login["password"], server.account().password);
    EXPECT_EQ(settings->text(app::Settings::emailKey)->toStdString(), server.account().email);

    // The refresh after sign-in carries the session cookie the login answer set.
    const auto projects = requestsTo("GET", "/api/projects");
    // An assertion rather than an expectation, because front() below needs an element. Exactly one
    // request also shows that sign-in refreshes once.
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects.front().query, "archived=false");
    const auto cookie = projects.front().header("Cookie");
    ASSERT_TRUE(cookie.has_value());
    EXPECT_TRUE(cookie->starts_with("zuvo_session="));
    EXPECT_EQ(requestsTo("GET", "/api/tasks").front().query, "filter=open");

    EXPECT_FALSE(state->projects().empty());
    // Nothing was selected by the test, so the refresh itself picks the first project.
    EXPECT_EQ(state->selectedProjectID(), state->projects().front().id);
    EXPECT_TRUE(state->health().has_value());
    EXPECT_FALSE(state->isLoading());
    EXPECT_FALSE(state->errorMessage().has_value());
    // The counts are those of the lists now held: with 2 projects, 3 tasks and 1 inbox item the
    // text reads "Synced 2 projects, 3 tasks, 1 inbox items."
    EXPECT_EQ(*state->statusMessage(), "Synced " + std::to_string(state->projects().size()) +
                                           " projects, " + std::to_string(state->tasks().size()) +
                                           " tasks, " + std::to_string(state->inbox().size()) +
                                           " inbox items.");
}

TEST_F(WorkspaceOperationsTest, AWrongPasswordStaysSignedOutWithTheServersText) {
    QCoro::waitFor(state->signIn("wrong"));
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_EQ(state->errorMessage(), std::string(FakeWorkspaceServer::invalidCredentialsText));
    EXPECT_FALSE(state->isLoading());
}

// A stored address that is no absolute http(s) URL leaves the client on its earlier address;
// nothing may be sent there while the screen shows another one.
TEST_F(WorkspaceOperationsTest, AnAddressThatIsNoHttpURLSendsNothing) {
    // In turn: no scheme, a scheme other than http(s), nothing but blanks, and a blank inside the
    // text.
    for (const std::string address :
         {"quillmere.example", "ftp://quillmere.example", "   ", "a b"}) {
        SCOPED_TRACE(address);
        state->updateServerAddress(address);
        // Cleared once per address, so the empty log at the end covers both the sign-in and the
        // health check.
        server.clearRequests();
        QCoro::waitFor(state->signIn(server.account().password));
        EXPECT_FALSE(state->isAuthenticated());
        EXPECT_EQ(state->errorMessage(), "The server address is not valid.");
        QCoro::waitFor(state->checkHealth());
        EXPECT_FALSE(state->health().has_value());
        EXPECT_EQ(state->errorMessage(), "The server address is not valid.");
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(WorkspaceOperationsTest, ABlankAddressIsStoredEmptyAndKeepsTheClientsAddress) {
    state->updateServerAddress("   ");
    EXPECT_EQ(state->serverAddress(), "");
    // The setting has to exist and be empty; a removed key would give nullopt, which does not
    // equal an empty text.
    EXPECT_EQ(settings->text(app::Settings::serverAddressKey), QString());
    EXPECT_EQ(state->api()->baseURL(), server.baseURL());
}

// Every 401 ends the session, whether or not the server gave its own text, and that text is
// the one shown.
TEST_F(WorkspaceOperationsTest, An401ToEitherRefreshSignsOut) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(AppState&)> refresh;
        std::string path;
        ScriptedAnswer answer;
        std::string shown;
    };
    // An empty body carries no server text, so the state shows its own "Sign in to continue."; the
    // other cases show the "error" field. The two full refreshes fail on different paths, since a
    // 401 to one of the requests is enough to end the session.
    const std::vector<Case> cases{
        {"all, bare 401", [](AppState& s) { return s.refreshAll(); }, "/api/health",
         ScriptedAnswer::raw(401, ""), "Sign in to continue."},
        {"all, 401 with text", [](AppState& s) { return s.refreshAll(); }, "/api/projects",
         ScriptedAnswer::json(401, R"({"error":"Session expired."})"), "Session expired."},
        {"tasks, 401 with text", [](AppState& s) { return s.refreshTasks("all", {}, {}); },
         "/api/tasks", ScriptedAnswer::json(401, R"({"error":"Session expired."})"),
         "Session expired."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case ends signed out, so the next needs a new session. It must come before the
        // script: the refresh inside signIn fetches the same paths and would take the scripted 401
        // itself.
        signIn();
        server.scriptNext("GET", testCase.path, testCase.answer);
        QCoro::waitFor(testCase.refresh(*state));
        EXPECT_FALSE(state->isAuthenticated());
        EXPECT_EQ(state->errorMessage(), testCase.shown);
        EXPECT_FALSE(state->isLoading());
    }
}

// A refresh sent before a sign-in meets its 401 after the sign-in: that answer speaks of the
// session before, not of the one now held, so the user stays signed in. Its error is still
// reported.
TEST_F(WorkspaceOperationsTest, A401ToARequestSentBeforeTheLatestSignInSignsNothingOut) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(AppState&)> refresh;
        std::string path;
    };
    // "all" last: the refresh that its 401 stops leaves sibling requests under way, and one that
    // reached the server only after the next case's script would take that script's answer.
    const std::vector<Case> cases{
        {"tasks", [](AppState& s) { return s.refreshTasks("all", {}, {}); }, "/api/tasks"},
        {"all", [](AppState& s) { return s.refreshAll(); }, "/api/projects"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.scriptNext("GET", testCase.path,
                          ScriptedAnswer::json(401, R"({"error":"Session expired."})").held());
        // Sent while signed out: the first case starts that way and each case ends with the
        // session closed.
        auto early = testCase.refresh(*state);
        // Waiting here settles two things: the request was sent before the sign-in, and it has
        // already taken the scripted answer, so the refresh inside signIn gets the server's normal
        // ones.
        ASSERT_TRUE(server.waitForHeld(1));
        signIn();
        server.releaseHeld();
        QCoro::waitFor(early);
        EXPECT_TRUE(state->isAuthenticated());
        EXPECT_EQ(state->errorMessage(), "Session expired.");
        state->setErrorMessage(std::nullopt);

        // A 401 to a request sent with the session now held still ends it.
        server.scriptNext("GET", testCase.path,
                          ScriptedAnswer::json(401, R"({"error":"Session expired."})"));
        QCoro::waitFor(testCase.refresh(*state));
        EXPECT_FALSE(state->isAuthenticated());
    }
}

TEST_F(WorkspaceOperationsTest, AnExpiredSessionReturnsToTheSignedOutState) {
    signIn();
    // The state still counts itself as signed in after this; it learns of the end only from the
    // answer to the next request.
    server.expireSessions();
    QCoro::waitFor(state->refreshAll());
    EXPECT_FALSE(state->isAuthenticated());
    EXPECT_EQ(state->errorMessage(), std::string(FakeWorkspaceServer::unauthenticatedText));
}

TEST_F(WorkspaceOperationsTest, TheFourRefreshRequestsRunAtOnce) {
    signIn();
    for (const char* path : {"/api/health", "/api/projects", "/api/tasks", "/api/inbox"}) {
        // The server gives its usual answer, but only once released. Scripted after signIn, whose
        // own refresh would otherwise be held with nobody to release it.
        server.scriptNext("GET", path, ScriptedAnswer::serverOwn().held());
    }
    auto refresh = state->refreshAll();
    // Nothing is released before all four have arrived, so requests sent one after another would
    // stop at the first and this wait would fail.
    EXPECT_TRUE(server.waitForHeld(4));
    server.releaseHeld();
    QCoro::waitFor(refresh);
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_FALSE(state->errorMessage().has_value());
}

// A failing projects request: health applied, the rest dropped and stopped without waiting
// for their answers.
TEST_F(WorkspaceOperationsTest, AFailedRefreshRequestStopsTheOthers) {
    signIn();
    const auto projectsBefore = state->projects();
    const auto tasksBefore = state->tasks();
    server.scriptNext(
        "GET", "/api/health",
        ScriptedAnswer::json(200, R"({"status":"degraded","app":true,"database":false})"));
    server.scriptNext("GET", "/api/projects", ScriptedAnswer::json(500, R"({"error":"Broken."})"));
    // Both held answers are empty lists, so applying the tasks answer by mistake would empty the
    // list compared below.
    server.scriptNext("GET", "/api/tasks", ScriptedAnswer::json(200, R"({"data":[]})").held());
    server.scriptNext("GET", "/api/inbox", ScriptedAnswer::json(200, R"({"data":[]})").held());
    auto refresh = state->refreshAll();
    EXPECT_TRUE(server.waitForHeld(2));
    // Ends while two answers are still held, which shows that the refresh does not wait for them.
    // They are released only after all the checks.
    QCoro::waitFor(refresh);
    EXPECT_EQ(state->health()->status, "degraded");
    EXPECT_EQ(state->projects(), projectsBefore);
    EXPECT_EQ(state->tasks(), tasksBefore);
    EXPECT_EQ(state->errorMessage(), "Broken.");
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_FALSE(state->isLoading());
    server.releaseHeld();
}

// The state goes while its requests are in flight (the window closing at exit): each
// operation resumes once its answer comes and ends without touching the state.
TEST_F(WorkspaceOperationsTest, OperationsResumingAfterTheStateIsGoneEndQuietly) {
    signIn();
    for (const char* path : {"/api/health", "/api/projects", "/api/tasks", "/api/inbox"}) {
        // Set for every request, not just the next one, because the full refresh and the single
        // calls below both ask for health and tasks.
        server.scriptAlways("GET", path, ScriptedAnswer::serverOwn().held());
    }
    server.scriptAlways("POST", "/api/inbox", ScriptedAnswer::serverOwn().held());
    std::vector<QCoro::Task<>> running;
    running.push_back(state->refreshAll());
    running.push_back(state->refreshTasks("all", {}, {}));
    // Kept apart from the others because capture yields a bool and so does not fit a vector of
    // QCoro::Task<>.
    auto capture = state->capture("Note", "body", std::nullopt);
    running.push_back(state->checkHealth());
    // Four requests from the full refresh and one each from the task fetch, the capture and the
    // health check make seven.
    ASSERT_TRUE(server.waitForHeld(7));

    // The test still owns the tasks, so the coroutines live on without the state. Waiting for each
    // of them afterwards shows that none hangs.
    state.reset();
    server.releaseHeld();
    for (auto& task : running) {
        QCoro::waitFor(task);
    }
    QCoro::waitFor(capture);
}

TEST_F(WorkspaceOperationsTest, TaskFetchSendsItsQueryEncodedOnce) {
    signIn();
    server.clearRequests();
    // The blank becomes %20 and the ampersand %26; encoding twice would turn the first into %2520.
    // The last argument holds only blanks and adds no parameter to the query.
    QCoro::waitFor(state->refreshTasks("all", std::string("p 1&x"), std::string("  ")));
    const auto fetches = requestsTo("GET", "/api/tasks");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches.front().query, "filter=all&projectId=p%201%26x");
}

// A filtered fetch of the Tasks screen replaces the list but not the overview's figure.
TEST_F(WorkspaceOperationsTest, TheOpenTaskCountIsTheLastFullRefreshs) {
    signIn();
    const auto open = state->openTaskCount();
    // Count and list are compared here while both come from the same refresh. After the filtered
    // fetch below they no longer match by design, so only the earlier figure serves as the
    // yardstick.
    EXPECT_EQ(open, static_cast<std::int64_t>(std::count_if(
                        state->tasks().begin(), state->tasks().end(), [](const auto& task) {
                            return task.status != "DONE" && task.status != "CANCELLED";
                        })));
    QCoro::waitFor(state->refreshTasks("all", {}, std::string("DONE")));
    EXPECT_EQ(state->openTaskCount(), open);
}

// Two fetches answered out of order: the later answer of the first does not clear the failure
// the second reported.
TEST_F(WorkspaceOperationsTest, ATaskFetchKeepsAFailureReportedWhileItWaited) {
    signIn();
    server.scriptNext("GET", "/api/tasks", ScriptedAnswer::serverOwn().held());
    auto first = state->refreshTasks("all", {}, {});
    // The first fetch must have taken its held answer before the 500 is scripted for the same
    // path; otherwise the failure could go to the wrong fetch.
    ASSERT_TRUE(server.waitForHeld(1));
    server.scriptNext("GET", "/api/tasks", ScriptedAnswer::json(500, R"({"error":"Busy."})"));
    QCoro::waitFor(state->refreshTasks("open", {}, {}));
    EXPECT_EQ(state->errorMessage(), "Busy.");
    server.releaseHeld();
    QCoro::waitFor(first);
    EXPECT_EQ(state->errorMessage(), "Busy.");
    EXPECT_FALSE(state->tasks().empty());

    // A failure from before the fetch began is cleared by its success.
    QCoro::waitFor(state->refreshTasks("all", {}, {}));
    EXPECT_FALSE(state->errorMessage().has_value());
}

// Each success clears the failure shown when it began, but not one another operation reported
// while it waited: the start-up health check answering after a failed capture leaves its
// failure for the user to read.
TEST_F(WorkspaceOperationsTest, ASuccessKeepsAFailureReportedWhileItWaited) {
    signIn();
    struct Case {
        std::string name;
        std::string heldMethod;
        std::string heldPath;
        std::function<QCoro::Task<>(AppState&)> run;
    };
    const std::string password = server.account().password;
    // Each entry names the request to hold, so that its operation is still waiting when another
    // one fails. For the full refresh, holding one of its four requests is enough.
    const std::vector<Case> cases{
        {"health", "GET", "/api/health",
         [](AppState& s) {
             return s.checkHealth();
         }},
        {"refresh", "GET", "/api/health",
         [](AppState& s) {
             return s.refreshAll();
         }},
        {"sign-in", "POST", "/api/auth/login",
         [password](AppState& s) {
             return s.signIn(password);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // First round, with nothing in between: the message was there when the operation began, so
        // success clears it.
        state->setErrorMessage("Earlier.");
        QCoro::waitFor(testCase.run(*state));
        EXPECT_FALSE(state->errorMessage().has_value());

        // Second round: the operation again begins with "Earlier.", but by the time it succeeds
        // the message is "No." from the capture, and that one must stay.
        state->setErrorMessage("Earlier.");
        server.scriptNext(testCase.heldMethod, testCase.heldPath,
                          ScriptedAnswer::serverOwn().held());
        auto waiting = testCase.run(*state);
        // The capture below may fail only once the operation is known to be under way, or its
        // failure would count as an earlier one and be cleared.
        ASSERT_TRUE(server.waitForHeld(1));
        server.scriptNext("POST", "/api/inbox", ScriptedAnswer::json(500, R"({"error":"No."})"));
        EXPECT_FALSE(QCoro::waitFor(state->capture("Note", "body", std::nullopt)));
        server.releaseHeld();
        QCoro::waitFor(waiting);
        EXPECT_EQ(state->errorMessage(), "No.");
        EXPECT_TRUE(state->isAuthenticated());
    }
}

// The sends tell their caller whether the server took the record; a refresh failing after it
// is reported, yet the send still counts as done.
TEST_F(WorkspaceOperationsTest, EachSendEndsWithWhetherTheServerTookIt) {
    signIn();
    struct Case {
        std::string path;
        std::function<QCoro::Task<bool>(AppState&)> send;
    };
    // The path is where each send posts its record. Two sends share the inbox path, so the trace
    // shows the same text for both.
    const std::vector<Case> cases{
        {"/api/inbox",
         [](AppState& s) {
             return s.capture("T", "body", std::nullopt);
         }},
        {"/api/inbox",
         [](AppState& s) {
             return s.captureCompanionTranscript("T", "words", "MEETING");
         }},
        {"/api/conversations/paste",
         [](AppState& s) {
             return s.addConversation("T", "User: hi", std::nullopt, {});
         }},
        {"/api/conversations/import-url",
         [](AppState& s) {
             return s.importConversationURL("https://chat.example/share/1", "T", {});
         }},
        {"/api/projects",
         [](AppState& s) {
             return s.createProject("P", "", "");
         }},
        {"/api/tasks",
         [](AppState& s) {
             return s.createTask("T", std::nullopt);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        // Each send runs three times: accepted, rejected by the server, and accepted with a
        // failing refresh after it. The results are true, false and true.
        EXPECT_TRUE(QCoro::waitFor(testCase.send(*state)));
        EXPECT_FALSE(state->errorMessage().has_value());

        server.scriptNext("POST", testCase.path,
                          ScriptedAnswer::json(422, R"({"error":"Rejected."})"));
        EXPECT_FALSE(QCoro::waitFor(testCase.send(*state)));
        EXPECT_EQ(state->errorMessage(), "Rejected.");

        // Scripts are matched by method as well as path, so even for createProject the POST to
        // this path succeeds and only the GET of the refresh fails.
        server.scriptNext("GET", "/api/projects",
                          ScriptedAnswer::json(500, R"({"error":"Busy."})"));
        EXPECT_TRUE(QCoro::waitFor(testCase.send(*state)));
        EXPECT_EQ(state->errorMessage(), "Busy.");
        state->setErrorMessage(std::nullopt);
    }
}

// Two captures at once: the one whose answer is a failure learns so, even though the other
// succeeded (and announced it) while it waited.
TEST_F(WorkspaceOperationsTest, OverlappingSendsEachLearnTheirOwnOutcome) {
    signIn();
    server.scriptNext("POST", "/api/inbox",
                      ScriptedAnswer::json(500, R"({"error":"Lost."})").held());
    auto failing = state->capture("First", "body", std::nullopt);
    // The first capture now holds the scripted failure, so the second one gets the server's normal
    // answer.
    ASSERT_TRUE(server.waitForHeld(1));
    EXPECT_TRUE(QCoro::waitFor(state->capture("Second", "body", std::nullopt)));
    // "Synced " is seven characters long with its blank. The message shows that the second capture
    // has run its refresh to the end before the first gets its answer.
    EXPECT_EQ(state->statusMessage()->substr(0, 7), "Synced ");
    server.releaseHeld();
    // The result comes from this capture's own answer; working it out from the shared error or
    // status message would mix up the two sends.
    EXPECT_FALSE(QCoro::waitFor(failing));
    EXPECT_EQ(state->errorMessage(), "Lost.");
}

TEST_F(WorkspaceOperationsTest, CaptureBodies) {
    signIn();
    struct Case {
        std::string title;
        std::optional<std::string> url;
        json::Value expected;
    };
    // A blank title or address is left out of the body instead of being sent empty. A title with
    // text keeps its outer blanks, while the address is trimmed. The source type follows the
    // address: URL when one remains after trimming, otherwise NOTE.
    const std::vector<Case> cases{
        {"  ", std::string("   "), {{"content", "body"}, {"sourceType", "NOTE"}}},
        {" Title ",
         std::string("  https://example.com/a \n"),
         {{"title", " Title "},
          {"content", "body"},
          {"sourceType", "URL"},
          {"sourceUrl", "https://example.com/a"}}},
        {"", std::nullopt, {{"content", "body"}, {"sourceType", "NOTE"}}},
    };
    for (const auto& testCase : cases) {
        QCoro::waitFor(state->capture(testCase.title, "body", testCase.url));
        // Whole bodies are compared, so an extra key fails the test just as a missing one does.
        EXPECT_EQ(lastBody("/api/inbox"), testCase.expected);
        EXPECT_FALSE(state->errorMessage().has_value());
    }
    // Unlike a plain capture, a transcript with a blank title gets one: "Meeting" for the MEETING
    // type.
    QCoro::waitFor(state->captureCompanionTranscript(" ", "words", "MEETING"));
    EXPECT_EQ(lastBody("/api/inbox"),
              (json::Value{{"title", "Meeting"}, {"content", "words"}, {"sourceType", "MEETING"}}));
}

TEST_F(WorkspaceOperationsTest, ConversationAndCreationBodies) {
    signIn();
    // A blank title is replaced by a fixed one and the address is trimmed. The last argument is
    // nullopt and leaves no key in the body.
    QCoro::waitFor(state->addConversation(" ", "User: hi", std::string(" https://chat.example/c "),
                                          std::nullopt));
    EXPECT_EQ(lastBody("/api/conversations/paste"),
              (json::Value{{"title", "Pasted ChatGPT conversation"},
                           {"content", "User: hi"},
                           {"provider", "CHATGPT"},
                           {"sourceUrl", "https://chat.example/c"}}));
    // The refresh after the send has the last word in the status message.
    EXPECT_TRUE(state->statusMessage()->starts_with("Synced "));

    // The blank second argument is left out. Status and priority are not passed by the caller; the
    // state fills them in.
    QCoro::waitFor(state->createProject("New one", " ", "Ship it"));
    EXPECT_EQ(lastBody("/api/projects"), (json::Value{{"name", "New one"},
                                                      {"status", "ACTIVE"},
                                                      {"priority", "MEDIUM"},
                                                      {"nextAction", "Ship it"}}));
    // Creating a project also selects it. The task below relies on this selection, and its
    // expected body dereferences the selected ID.
    ASSERT_TRUE(state->selectedProject().has_value());
    EXPECT_EQ(state->selectedProject()->name, "New one");

    QCoro::waitFor(state->createTask("Do it", state->selectedProjectID()));
    EXPECT_EQ(lastBody("/api/tasks"), (json::Value{{"title", "Do it"},
                                                   {"status", "TODO"},
                                                   {"priority", "MEDIUM"},
                                                   {"projectId", *state->selectedProjectID()}}));
}

TEST_F(WorkspaceOperationsTest, ACreationFailureIsReportedWithoutSigningOut) {
    signIn();
    // The same status that ends the session when a refresh meets it only counts as an error here.
    server.scriptNext("POST", "/api/tasks", ScriptedAnswer::json(401, R"({"error":"No."})"));
    // Drops the requests of the sign-in, whose refresh also fetched the projects. The check at the
    // end can then show that a failed creation starts no refresh.
    server.clearRequests();
    QCoro::waitFor(state->createTask("Do it", std::nullopt));
    EXPECT_TRUE(state->isAuthenticated());
    EXPECT_EQ(state->errorMessage(), "No.");
    EXPECT_TRUE(requestsTo("GET", "/api/projects").empty());
}

TEST_F(WorkspaceOperationsTest, WebPagesJoinTheAddressAndThePathWithOneSlash) {
    // All three forms must give the base address followed by "/dashboard": a missing leading slash
    // is added, a present one is not doubled, and a trailing one is dropped. No sign-in is needed
    // for this.
    for (const char* path : {"/dashboard", "dashboard", "dashboard/"}) {
        state->openWebWorkspace(path);
    }
    ASSERT_EQ(pages->opened.size(), 3u);
    EXPECT_EQ(pages->opened[0], server.baseURL() + "/dashboard");
    EXPECT_EQ(pages->opened[1], pages->opened[0]);
    EXPECT_EQ(pages->opened[2], pages->opened[0]);

    // With an empty address no page opens, so the count stays at three, even though the API client
    // keeps its earlier address in this case.
    state->updateServerAddress("");
    state->openWebWorkspace("/dashboard");
    EXPECT_EQ(pages->opened.size(), 3u);
}

} // namespace
} // namespace qm::testing
