#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <stdexcept>

namespace qm::testing {

struct FakeWorkspaceServer::State {
    ServerOptions options;
};

std::optional<std::string> RecordedRequest::header(std::string_view) const {
    return {};
}
std::vector<std::string> RecordedRequest::headerValues(std::string_view) const {
    return {};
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

WorkspaceSeed demoWorkspace() {
    return {};
}

FakeWorkspaceServer::FakeWorkspaceServer(ServerOptions options)
    : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    throw std::logic_error("FakeWorkspaceServer is not implemented yet");
}
FakeWorkspaceServer::~FakeWorkspaceServer() = default;
void FakeWorkspaceServer::stop() {}
std::uint16_t FakeWorkspaceServer::port() const {
    return 0;
}
std::string FakeWorkspaceServer::baseURL() const {
    return {};
}
Account FakeWorkspaceServer::account() const {
    return state_->options.account;
}
std::vector<RecordedRequest> FakeWorkspaceServer::requests() const {
    return {};
}
void FakeWorkspaceServer::clearRequests() {}
bool FakeWorkspaceServer::waitForRequests(std::size_t, std::chrono::milliseconds) const {
    return false;
}
void FakeWorkspaceServer::scriptNext(std::string, std::string, ScriptedAnswer) {}
void FakeWorkspaceServer::scriptAlways(std::string, std::string, ScriptedAnswer) {}
void FakeWorkspaceServer::clearScripts() {}
std::size_t FakeWorkspaceServer::heldCount() const {
    return 0;
}
bool FakeWorkspaceServer::waitForHeld(std::size_t, std::chrono::milliseconds) const {
    return false;
}
void FakeWorkspaceServer::releaseHeld() {}
void FakeWorkspaceServer::seed(WorkspaceSeed) {}
void FakeWorkspaceServer::addProject(json::Value) {}
void FakeWorkspaceServer::addTask(json::Value) {}
void FakeWorkspaceServer::addInboxEntry(json::Value) {}
void FakeWorkspaceServer::setRepositories(const std::string&, std::vector<json::Value>) {}
WorkspaceSeed FakeWorkspaceServer::contents() const {
    return {};
}
std::vector<std::string> FakeWorkspaceServer::liveSessions() const {
    return {};
}
void FakeWorkspaceServer::expireSessions() {}

} // namespace qm::testing
