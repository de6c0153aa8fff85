#pragma once

// The one client of the workspace server's JSON API.
//
// Every endpoint operation is a blocking call that runs one request on the calling thread;
// callers run them on a pool, several at once. A stop request on the token aborts the
// transfer with http::TransportError (Kind::cancelled); so does stopAll(), for every request.
//
// Failures: APIError; json::DecodeError for an answer that cannot be read; the JSON writer's
// own error for a body that cannot be written (nothing is sent); http::TransportError.
//
// Thread-safe. One lock guards the base URL and the session cookie; it is never held while a
// request is sent or its answer read. The session cookie lives in this object's memory only.

#include "client/APIEnvelope.hpp"
#include "client/APIError.hpp"
#include "client/RequestBodies.hpp"
#include "client/WorkspaceRecords.hpp"
#include "platform/http/Http.hpp"
#include "platform/json/Json.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

class APIClient {
public:
    // Holds no cookie. Cannot fail: an address that cannot be used fails each request with
    // APIError::invalidBaseURL instead.
    explicit APIClient(std::string baseURL);

    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    std::string baseURL() const;
    // Drops the held session cookie when host, explicit port or scheme change.
    void setBaseURL(std::string baseURL);

    // Aborts every request in flight, whoever made it, and fails every later one at once
    // (cancelled): the application is quitting and awaits none of them.
    void stopAll();

    LoginResult login(const std::string& email, const std::string& password,
                      std::stop_token stop = {});
    HealthStatus health(std::stop_token stop = {});
    std::vector<Project> projects(bool includeArchived, std::stop_token stop = {});
    std::vector<BackendProjectRepository> projectRepositories(const std::string& projectID,
                                                              std::stop_token stop = {});
    std::vector<TaskItem> tasks(const std::string& filter,
                                const std::optional<std::string>& projectID,
                                const std::optional<std::string>& status,
                                std::stop_token stop = {});
    TaskItem createTask(const TaskCreatePayload& payload, std::stop_token stop = {});
    std::vector<InboxEntry> inbox(std::stop_token stop = {});
    InboxEntry capture(const CapturePayload& payload, std::stop_token stop = {});
    PastedConversation pasteConversation(const ConversationPastePayload& payload,
                                         std::stop_token stop = {});
    PastedConversation importConversationURL(const ConversationURLImportPayload& payload,
                                             std::stop_token stop = {});
    Project createProject(const ProjectCreatePayload& payload, std::stop_token stop = {});
    // Always sends "conversationId", as null when none is given.
    AskResult ask(const std::string& question, const std::optional<std::string>& conversationId,
                  std::stop_token stop = {});

private:
    // What one request has read of the guarded state, in one step.
    struct Snapshot {
        std::string baseURL;
        std::optional<std::string> sessionCookieHeader;
        std::uint64_t origin = 0;
    };

    // A 2xx answer: its status and body.
    struct Answer {
        int status = 0;
        std::string body;
    };

    Answer requestData(std::string_view path, std::string_view method,
                       const std::optional<json::Value>& body, std::stop_token stop);
    void captureSessionCookie(const http::Response& response, std::uint64_t origin);

    template <class T>
    static T decodeEnvelope(const Answer& answer) {
        auto envelope = json::decodeText<APIEnvelope<T>>(answer.body);
        if (envelope.data) {
            return std::move(*envelope.data);
        }
        if (envelope.error) {
            throw APIError::server(*envelope.error, answer.status);
        }
        throw APIError::invalidResponse(answer.status);
    }

    // A GET whose 2xx body is the result itself, with no envelope.
    template <class T>
    T requestRaw(std::string_view path, std::stop_token stop) {
        return json::decodeText<T>(requestData(path, "GET", std::nullopt, std::move(stop)).body);
    }

    template <class T>
    T get(std::string_view path, std::stop_token stop) {
        return decodeEnvelope<T>(requestData(path, "GET", std::nullopt, std::move(stop)));
    }

    template <class T>
    T post(std::string_view path, json::Value body, std::stop_token stop) {
        return decodeEnvelope<T>(requestData(path, "POST", std::move(body), std::move(stop)));
    }

    mutable std::mutex mutex_;
    std::string baseURL_;
    std::optional<std::string> sessionCookieHeader_;
    // Counts the base URL changes that dropped the cookie, so that an answer from the previous
    // server, arriving after the change, cannot plant its cookie for the new one.
    std::uint64_t origin_ = 0;
    std::stop_source stopAll_;
};

} // namespace qm::client
