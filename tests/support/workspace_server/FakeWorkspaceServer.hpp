#pragma once

// A real HTTP/1.1 workspace server on 127.0.0.1 for tests and for local trials: every endpoint
// of the workspace API with sessions, plus controls a test needs (recorded raw requests,
// scripted answers per route, held answers, dropped connections). One request per connection;
// the connection is closed after the answer. Every member function is thread-safe.

#include "platform/json/Json.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

struct HeaderField {
    std::string name;
    std::string value;

    bool operator==(const HeaderField&) const = default;
};

// One request exactly as it arrived.
struct RecordedRequest {
    std::string method;
    // The request target as sent, still percent-encoded ("/api/tasks?filter=open").
    std::string target;
    // The target before its first "?", and after it (empty when there is no "?").
    std::string path;
    std::string query;
    bool hasQuery = false;
    // Every header field in received order, names with their letter case.
    std::vector<HeaderField> headers;
    std::string body;

    // The first field of that name, ignoring letter case.
    std::optional<std::string> header(std::string_view name) const;
    // Every field of that name, ignoring letter case, in order.
    std::vector<std::string> headerValues(std::string_view name) const;
};

// An answer a test puts in place of the server's own for one route.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    // Sent after the status line in this order; Content-Length and Connection are added
    // unless given here.
    std::vector<HeaderField> headers;
    // Wait before answering until releaseHeld() (or stop()).
    bool hold = false;
    // Close the connection after reading the request, without answering.
    bool dropConnection = false;

    // A JSON answer with Content-Type application/json.
    static ScriptedAnswer json(int status, std::string body);
    // Any raw body with the given content type.
    static ScriptedAnswer raw(int status, std::string body, std::string contentType = "text/plain");
    // A redirect to `location` (for example another server's baseURL() + path).
    static ScriptedAnswer redirect(std::string location, int status = 302);
    // The connection is closed without an answer.
    static ScriptedAnswer dropped();
    // The server's own answer for the route (sessions and validation included); combine it
    // with held() to keep a real answer waiting.
    static ScriptedAnswer serverOwn();

    // Chainable additions.
    ScriptedAnswer& withHeader(std::string name, std::string value);
    ScriptedAnswer& held();

    // Answer as the server would, ignoring status, body and headers above.
    bool serverAnswer = false;
};

// Workspace contents as raw JSON values, so a test can seed records the client must reject.
struct WorkspaceSeed {
    std::vector<json::Value> projects;
    std::vector<json::Value> tasks;
    std::vector<json::Value> inbox;
    // Project id -> list of repository objects.
    std::map<std::string, std::vector<json::Value>> repositories;
};

// A small workspace: projects with "_count", tasks in several states, inbox entries.
WorkspaceSeed demoWorkspace();

struct Account {
    std::string email;
    std::string password;
};

struct ServerOptions {
    // 0: any free port.
    std::uint16_t port = 0;
    // The one account that may sign in.
    Account account{"tester@example.com", "correct horse battery"};
    WorkspaceSeed seed;
    // Log one line per request to standard output.
    bool logRequests = false;
};

// Listens on 127.0.0.1 from construction until stop() or destruction.
class FakeWorkspaceServer {
public:
    explicit FakeWorkspaceServer(ServerOptions options = {});
    ~FakeWorkspaceServer();
    FakeWorkspaceServer(const FakeWorkspaceServer&) = delete;
    FakeWorkspaceServer& operator=(const FakeWorkspaceServer&) = delete;

    // Closes the listener, releases held answers and waits for every connection to end.
    void stop();

    std::uint16_t port() const;
    // "http://127.0.0.1:PORT"
    std::string baseURL() const;
    Account account() const;

    // Recorded requests, oldest first.
    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Scripting per route: `method` ("GET", "POST") and `path` (the raw target before "?").
    // A scripted answer bypasses sessions and validation. The next-request script is used
    // once and wins over an always-script of the same route.
    void scriptNext(std::string method, std::string path, ScriptedAnswer answer);
    void scriptAlways(std::string method, std::string path, ScriptedAnswer answer);
    void clearScripts();

    // Held answers: how many connections wait right now, waiting for one, releasing all.
    std::size_t heldCount() const;
    bool waitForHeld(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void releaseHeld();

    // Seeding and reading back the workspace contents.
    void seed(WorkspaceSeed seed);
    void addProject(json::Value project);
    void addTask(json::Value task);
    void addInboxEntry(json::Value entry);
    void setRepositories(const std::string& projectId, std::vector<json::Value> repositories);
    WorkspaceSeed contents() const;

    // Sessions: the values of live "zuvo_session" cookies; expiring them all.
    std::vector<std::string> liveSessions() const;
    void expireSessions();

    // The texts the server answers with.
    static constexpr std::string_view unauthenticatedText = "Authentication required.";
    static constexpr std::string_view invalidCredentialsText = "Invalid email or password.";

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace qm::testing
