/*
 * Turns a recorded request into a scripted answer through handle, while the other public methods
 * let a test arrange and inspect the same state between requests. Both routes share one mutex, so
 * they may run on different threads.
 */
#pragma once

// The workspace server's own behaviour: sessions, validation and the endpoints over an
// in-memory workspace. Thread-safe.

#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <mutex>
#include <set>

namespace qm::testing {

class WorkspaceApi {
public:
    WorkspaceApi(Account account, WorkspaceSeed seed);

    ScriptedAnswer handle(const RecordedRequest& request);

    Account account() const;
    void seed(WorkspaceSeed seed);
    void addProject(json::Value project);
    void addTask(json::Value task);
    void addInboxEntry(json::Value entry);
    void setRepositories(const std::string& projectId, std::vector<json::Value> repositories);
    WorkspaceSeed contents() const;
    std::vector<std::string> liveSessions() const;
    void expireSessions();

private:
    // This and the private methods below leave locking to handle.
    bool hasLiveSession(const RecordedRequest& request) const;
    static std::string nextId(std::string_view prefix);
    // The result points into data_ and must not outlive the lock.
    const json::Value* findProject(const std::string& id) const;
    json::Value* findProject(const std::string& id);

    ScriptedAnswer login(const RecordedRequest& request);
    ScriptedAnswer listProjects(const RecordedRequest& request) const;
    ScriptedAnswer createProject(const json::Value& body);
    ScriptedAnswer listRepositories(std::string_view encodedId) const;
    ScriptedAnswer listTasks(const RecordedRequest& request) const;
    ScriptedAnswer createTask(const json::Value& body);
    ScriptedAnswer createInboxEntry(const json::Value& body);
    ScriptedAnswer pasteConversation(const json::Value& body);
    ScriptedAnswer importConversation(const json::Value& body);
    ScriptedAnswer ask(const json::Value& body);

    // Guards the three members below; mutable so that const readers can lock it.
    mutable std::mutex mutex_;
    Account account_;
    WorkspaceSeed data_;
    // Tokens of successful logins, kept until expireSessions; no timer removes them.
    std::set<std::string> sessions_;
};

} // namespace qm::testing
