/*
 * Runs a loopback HTTP server that records what it is asked and answers from scripts set by a test
 * or from its workspace API. One thread accepts connections and starts a further thread for each,
 * which reads one request, chooses the answer, writes it and ends. A mutex guards the request log,
 * the scripts, the hold state and the connection list, and one condition variable wakes both held
 * requests and tests waiting for them.
 */
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include "support/workspace_server/HttpWire.hpp"
#include "support/workspace_server/Socket.hpp"
#include "support/workspace_server/WorkspaceApi.hpp"

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <list>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace qm::testing {
namespace {

// A script applies only when method and path match exactly: "POST" and "/api/auth/login" give
// "POST /api/auth/login".
std::string routeKey(std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path);
}

} // namespace

// Returns the first match when a name occurs more than once; headerValues returns them all in
// order.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& field : headers) {
        if (wire::equalsIgnoringCase(field.name, name)) {
            return field.value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& field : headers) {
        if (wire::equalsIgnoringCase(field.name, name)) {
            values.push_back(field.value);
        }
    }
    return values;
}

ScriptedAnswer ScriptedAnswer::json(int status, std::string body) {
    return raw(status, std::move(body), "application/json");
}

ScriptedAnswer ScriptedAnswer::raw(int status, std::string body, std::string contentType) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.push_back({"Content-Type", std::move(contentType)});
    return answer;
}

ScriptedAnswer ScriptedAnswer::redirect(std::string location, int status) {
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers.push_back({"Location", std::move(location)});
    return answer;
}

ScriptedAnswer ScriptedAnswer::dropped() {
    ScriptedAnswer answer;
    answer.dropConnection = true;
    return answer;
}

// Leaves the answer to the workspace API. Together with held() it delays the API's answer instead
// of replacing it.
ScriptedAnswer ScriptedAnswer::serverOwn() {
    ScriptedAnswer answer;
    answer.serverAnswer = true;
    return answer;
}

ScriptedAnswer& ScriptedAnswer::withHeader(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

ScriptedAnswer& ScriptedAnswer::held() {
    hold = true;
    return *this;
}

struct FakeWorkspaceServer::State {
    State(ServerOptions options)
        : api(options.account, std::move(options.seed))
        , logRequests(options.logRequests) {}

    struct Connection {
        // Shared by the list entry and the thread, which sets it as its last step.
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    WorkspaceApi api;
    const bool logRequests;
    Socket listener;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RecordedRequest> requests;
    std::map<std::string, ScriptedAnswer> nextScripts;
    std::map<std::string, ScriptedAnswer> alwaysScripts;
    std::size_t held = 0;
    // Counts the calls of releaseHeld; a held request waits for the number to move on from the one
    // it saw.
    std::uint64_t releaseGeneration = 0;
    bool stopping = false;
    std::list<Connection> connections;

    // Declared after the other data, so it is destroyed first and is joined while they still
    // exist.
    std::jthread acceptor;

    void acceptLoop(std::stop_token stop);
    void serve(Socket socket, std::stop_token stop);
    ScriptedAnswer answerFor(const RecordedRequest& request);
    void reapFinished();
};

FakeWorkspaceServer::FakeWorkspaceServer(ServerOptions options)
    : state_(std::make_unique<State>(options)) {
    auto listener = listenOnLoopback(options.port);
    // The port really bound, which differs from the requested one when that was 0.
    state_->port = listener.port;
    state_->listener = std::move(listener.socket);
    state_->acceptor =
        std::jthread([state = state_.get()](std::stop_token stop) { state->acceptLoop(stop); });
}

FakeWorkspaceServer::~FakeWorkspaceServer() {
    stop();
}

void FakeWorkspaceServer::stop() {
    // With the acceptor joined first, no connection can be added after the list is taken over
    // below. On a second call joinable is false and the join is skipped.
    state_->acceptor.request_stop();
    if (state_->acceptor.joinable()) {
        state_->acceptor.join();
    }
    // The list is swapped out under the lock but joined outside it, since held threads need the
    // mutex to wake up and leave.
    std::list<State::Connection> connections;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        connections.swap(state_->connections);
    }
    // Wakes held requests, which see the flag set above; a stop request alone does not notify the
    // condition variable.
    state_->changed.notify_all();
    for (auto& connection : connections) {
        connection.thread.request_stop();
    }
    connections.clear(); // joins every connection thread
    state_->listener.reset();
}

void FakeWorkspaceServer::State::acceptLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // Comes back without a client after a short wait, so that a stop request is noticed even
        // when nobody connects.
        Socket client = acceptWithin(listener, 50);
        if (client.get() < 0) {
            continue;
        }
        const std::lock_guard lock(mutex);
        // Destroying a finished entry joins its thread. Doing so under the mutex cannot deadlock,
        // because a thread sets done only after its last use of the mutex.
        reapFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections.push_back({done, std::jthread([this, done, socket = std::move(client)](
                                                      std::stop_token connectionStop) mutable {
                                   serve(std::move(socket), connectionStop);
                                   done->store(true);
                               })});
    }
}

void FakeWorkspaceServer::State::reapFinished() {
    connections.remove_if([](const Connection& c) { return c.done->load(); });
}

void FakeWorkspaceServer::State::serve(Socket socket, std::stop_token stop) {
    auto read = wire::readRequest(socket.get(), stop);
    // Only a complete request is recorded: a malformed one gets a 400, and one that otherwise
    // fails to complete gets no answer.
    if (read.status == wire::ReadStatus::malformed) {
        wire::writeAnswer(socket.get(), ScriptedAnswer::raw(400, "Bad request\n"));
        return;
    }
    if (read.status != wire::ReadStatus::complete) {
        return;
    }
    const auto request = read.request;
    ScriptedAnswer answer;
    {
        std::unique_lock lock(mutex);
        // Recorded before the answer is written, so a test that has its response already finds the
        // request in the log.
        requests.push_back(request);
        const auto key = routeKey(request.method, request.path);
        // A one-time script wins over a standing one and is removed as it is used; without either,
        // the API answers.
        if (auto next = nextScripts.find(key); next != nextScripts.end()) {
            answer = std::move(next->second);
            nextScripts.erase(next);
        } else if (auto always = alwaysScripts.find(key); always != alwaysScripts.end()) {
            answer = always->second;
        } else {
            answer.serverAnswer = true;
        }
        changed.notify_all();
        if (answer.hold) {
            ++held;
            changed.notify_all();
            // Taken under the lock, so a release frees only requests already held: one held at 0
            // goes on when the number becomes 1, while a request held after that waits for 2.
            const auto generation = releaseGeneration;
            changed.wait(lock, [&] {
                return releaseGeneration != generation || stopping || stop.stop_requested();
            });
            --held;
            if (stopping) {
                return;
            }
        }
    }
    // Comes after the hold and before the API call, so a dropped request leaves the workspace
    // unchanged.
    if (answer.dropConnection) {
        return;
    }
    if (answer.serverAnswer) {
        answer = api.handle(request);
    }
    if (logRequests) {
        // One write per line, so lines of parallel connections never interleave.
        const auto line = "[DevServer] method=" + request.method + " path=" + request.path +
                          " status=" + std::to_string(answer.status) + "\n";
        std::cout << line << std::flush;
    }
    wire::writeAnswer(socket.get(), answer);
    // Let the peer read the whole answer before the socket goes.
    ::shutdown(socket.get(), SHUT_WR);
}

std::uint16_t FakeWorkspaceServer::port() const {
    return state_->port;
}

std::string FakeWorkspaceServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

Account FakeWorkspaceServer::account() const {
    return state_->api.account();
}

// Returns a copy, so the caller may read it while further requests arrive.
std::vector<RecordedRequest> FakeWorkspaceServer::requests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
}

void FakeWorkspaceServer::clearRequests() {
    const std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

// Keeps one script per route: a second call before the first is used replaces it rather than
// queueing behind it.
void FakeWorkspaceServer::scriptNext(std::string method, std::string path, ScriptedAnswer answer) {
    const std::lock_guard lock(state_->mutex);
    state_->nextScripts.insert_or_assign(routeKey(method, path), std::move(answer));
}

void FakeWorkspaceServer::scriptAlways(std::string method, std::string path,
                                       ScriptedAnswer answer) {
    const std::lock_guard lock(state_->mutex);
    state_->alwaysScripts.insert_or_assign(routeKey(method, path), std::move(answer));
}

void FakeWorkspaceServer::clearScripts() {
    const std::lock_guard lock(state_->mutex);
    state_->nextScripts.clear();
    state_->alwaysScripts.clear();
}

std::size_t FakeWorkspaceServer::heldCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->held;
}

// Returns whether the count was reached in time. Call it before releaseHeld, as a release made too
// early does not free a request held later.
bool FakeWorkspaceServer::waitForHeld(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->held >= count; });
}

void FakeWorkspaceServer::releaseHeld() {
    {
        const std::lock_guard lock(state_->mutex);
        ++state_->releaseGeneration;
    }
    state_->changed.notify_all();
}

// From here on the calls go straight to the API without taking the server's mutex.
void FakeWorkspaceServer::seed(WorkspaceSeed seed) {
    state_->api.seed(std::move(seed));
}
void FakeWorkspaceServer::addProject(json::Value project) {
    state_->api.addProject(std::move(project));
}
void FakeWorkspaceServer::addTask(json::Value task) {
    state_->api.addTask(std::move(task));
}
void FakeWorkspaceServer::addInboxEntry(json::Value entry) {
    state_->api.addInboxEntry(std::move(entry));
}
void FakeWorkspaceServer::setRepositories(const std::string& projectId,
                                          std::vector<json::Value> repositories) {
    state_->api.setRepositories(projectId, std::move(repositories));
}
WorkspaceSeed FakeWorkspaceServer::contents() const {
    return state_->api.contents();
}
std::vector<std::string> FakeWorkspaceServer::liveSessions() const {
    return state_->api.liveSessions();
}
void FakeWorkspaceServer::expireSessions() {
    state_->api.expireSessions();
}

} // namespace qm::testing
