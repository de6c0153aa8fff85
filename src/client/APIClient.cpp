/*
 * Turns each endpoint operation into one HTTP request and its answer into a typed result or an
 * exception. An operation supplies path and body, the get, post and requestRaw templates hand them
 * to requestData, and the 2xx body that comes back is decoded. requestData copies the address,
 * cookie and origin number under the lock, sends without it, and passes the origin on to
 * captureSessionCookie, which locks again to store a new cookie.
 */
#include "client/APIClient.hpp"

#include "client/EndpointPaths.hpp"
#include "client/RequestURL.hpp"
#include "client/SessionCookie.hpp"

#include <utility>

namespace qm::client {
namespace {

// The text of an error answer, when its body is an envelope that carries one. Any body that
// cannot be read so has none, whichever layer of the reader refuses it (a number beyond the
// range of a double fails in the parser itself).
std::optional<std::string> errorTextOf(const std::string& body) {
    try {
        return json::decodeText<APIEnvelope<EmptyResponse>>(body).error;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    } catch (const json::Value::exception&) {
        return std::nullopt;
    }
}

// The data of the repositories answer.
struct RepositoriesResponse {
    std::vector<BackendProjectRepository> repositories;

    static RepositoriesResponse fromJson(const json::ObjectReader& reader) {
        return {reader.required<std::vector<BackendProjectRepository>>("repositories")};
    }
};

} // namespace

APIClient::APIClient(std::string baseURL)
    : baseURL_(std::move(baseURL)) {}

std::string APIClient::baseURL() const {
    const std::lock_guard lock(mutex_);
    return baseURL_;
}

void APIClient::setBaseURL(std::string baseURL) {
    const std::lock_guard lock(mutex_);
    // Compared before the move below, while baseURL_ still holds the old address and the parameter
    // the new one.
    const bool keep = keepsSessionCookie(baseURL_, baseURL);
    baseURL_ = std::move(baseURL);
    if (!keep) {
        sessionCookieHeader_.reset();
        // A request begun at origin 0 whose answer arrives after this step finds origin_ at 1, and
        // its cookie is ignored. A change that keeps the cookie leaves the number alone, so
        // answers in flight may still renew it.
        ++origin_;
    }
}

void APIClient::stopAll() {
    // A stop source cannot be reset, so this client sends nothing successfully afterwards.
    stopAll_.request_stop();
}

APIClient::Answer APIClient::requestData(std::string_view path, std::string_view method,
                                         const std::optional<json::Value>& body,
                                         std::stop_token stop) {
    Snapshot snapshot;
    {
        // Address, cookie and origin are read under one lock; read separately, a setBaseURL() in
        // between could pair the old server's cookie with the new address.
        const std::lock_guard lock(mutex_);
        snapshot = {baseURL_, sessionCookieHeader_, origin_};
    }

    http::Request request;
    request.method = std::string(method);
    request.url = requestURL(snapshot.baseURL, path);
    request.headers.push_back({"Accept", "application/json"});
    if (snapshot.sessionCookieHeader) {
        request.headers.push_back({"Cookie", *snapshot.sessionCookieHeader});
    }
    if (body) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = json::dump(*body);
    }

    // The transfer stops on the caller's request or on stopAll(), whichever comes first.
    std::stop_source either;
    // Both callbacks refer to `either`, so they are declared after it and destroyed before it;
    // their destructors also wait for a callback still running on another thread.
    const std::stop_callback byCaller(stop, [&either] { either.request_stop(); });
    // On a token already stopped, the callback runs within its constructor, so a request begun
    // after stopAll() reaches http::send with its stop already requested.
    const std::stop_callback byClient(stopAll_.get_token(), [&either] { either.request_stop(); });
    auto response = http::send(request, either.get_token());
    if (!response.isHttp) {
        throw APIError::invalidResponse(std::nullopt);
    }
    // Comes before the status is examined, because the error branches below throw and a cookie set
    // by an error answer is to be kept too.
    captureSessionCookie(response, snapshot.origin);

    const int status = response.status;
    // Handled apart from the other errors so that a 401 without readable text becomes
    // `unauthenticated` rather than the generic status message.
    if (status == 401) {
        if (auto text = errorTextOf(response.body)) {
            throw APIError::server(std::move(*text), status);
        }
        throw APIError::unauthenticated(status);
    }
    if (status >= 200 && status <= 299) {
        // The envelope is not looked at here: a 200 that carries an error and no data becomes
        // APIError::server in decodeEnvelope, with status 200.
        return {status, std::move(response.body)};
    }
    if (auto text = errorTextOf(response.body)) {
        throw APIError::server(std::move(*text), status);
    }
    // Reached when the body yields no error text, such as an HTML page sent with 502, which gives
    // "Request failed with status 502."
    throw APIError::server("Request failed with status " + std::to_string(status) + ".", status);
}

void APIClient::captureSessionCookie(const http::Response& response, std::uint64_t origin) {
    auto cookie = sessionCookieIn(response.headers);
    // An answer without a session cookie leaves the held one as it is.
    if (!cookie) {
        return;
    }
    const std::lock_guard lock(mutex_);
    // Compared under the same lock as the store, so the address cannot change between the two.
    // Among concurrent answers of the same origin, the last to get here wins.
    if (origin == origin_) {
        sessionCookieHeader_ = std::move(*cookie);
    }
}

LoginResult APIClient::login(const std::string& email, const std::string& password,
                             std::stop_token stop) {
    auto body = json::Value::object();
    body["email"] = email;
    body["password"] = password;
    // The session itself is not handled here: requestData has already stored the cookie of the
    // answer by the time the result is decoded.
    return post<LoginResult>("/api/auth/login", std::move(body), std::move(stop));
}

HealthStatus APIClient::health(std::stop_token stop) {
    return requestRaw<HealthStatus>("/api/health", std::move(stop));
}

std::vector<Project> APIClient::projects(bool includeArchived, std::stop_token stop) {
    return get<std::vector<Project>>(projectsPath(includeArchived), std::move(stop));
}

std::vector<BackendProjectRepository> APIClient::projectRepositories(const std::string& projectID,
                                                                     std::stop_token stop) {
    // The envelope's data is an object with the list under "repositories", not the list itself, so
    // it is read through RepositoriesResponse and unwrapped.
    return get<RepositoriesResponse>(projectRepositoriesPath(projectID), std::move(stop))
        .repositories;
}

std::vector<TaskItem> APIClient::tasks(const std::string& filter,
                                       const std::optional<std::string>& projectID,
                                       const std::optional<std::string>& status,
                                       std::stop_token stop) {
    return get<std::vector<TaskItem>>(tasksPath(filter, projectID, status), std::move(stop));
}

TaskItem APIClient::createTask(const TaskCreatePayload& payload, std::stop_token stop) {
    return post<TaskItem>("/api/tasks", payload.toJson(), std::move(stop));
}

std::vector<InboxEntry> APIClient::inbox(std::stop_token stop) {
    return get<std::vector<InboxEntry>>("/api/inbox", std::move(stop));
}

InboxEntry APIClient::capture(const CapturePayload& payload, std::stop_token stop) {
    return post<InboxEntry>("/api/inbox", payload.toJson(), std::move(stop));
}

PastedConversation APIClient::pasteConversation(const ConversationPastePayload& payload,
                                                std::stop_token stop) {
    return post<PastedConversation>("/api/conversations/paste", payload.toJson(), std::move(stop));
}

PastedConversation APIClient::importConversationURL(const ConversationURLImportPayload& payload,
                                                    std::stop_token stop) {
    return post<PastedConversation>("/api/conversations/import-url", payload.toJson(),
                                    std::move(stop));
}

Project APIClient::createProject(const ProjectCreatePayload& payload, std::stop_token stop) {
    return post<Project>("/api/projects", payload.toJson(), std::move(stop));
}

AskResult APIClient::ask(const std::string& question,
                         const std::optional<std::string>& conversationId, std::stop_token stop) {
    auto body = json::Value::object();
    body["question"] = question;
    // Both arms are wrapped in json::Value to give the conditional one type; a bare nullptr beside
    // a string would not stand for JSON null.
    body["conversationId"] = conversationId ? json::Value(*conversationId) : json::Value(nullptr);
    return post<AskResult>("/api/ask", std::move(body), std::move(stop));
}

} // namespace qm::client
