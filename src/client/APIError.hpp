#pragma once

// The client's own failures. Transport errors (http::TransportError) and reading errors
// (json::DecodeError) reach callers unchanged, beside this one.

#include <optional>
#include <stdexcept>
#include <string>

namespace qm::client {

class APIError : public std::runtime_error {
public:
    enum class Case { server, invalidBaseURL, invalidResponse, unauthenticated };

    // `message` is shown as it stands: the server's own text, or the client's
    // "Request failed with status " + code + "." when the server gave none.
    static APIError server(std::string message, std::optional<int> httpStatus);
    static APIError invalidBaseURL();
    static APIError invalidResponse(std::optional<int> httpStatus);
    static APIError unauthenticated(int httpStatus);

    Case errorCase() const noexcept { return case_; }
    // The status of the answer that caused the failure; absent when nothing was received.
    std::optional<int> httpStatus() const noexcept { return httpStatus_; }
    // True for every answer with status 401, also one whose server text made it a `server`
    // failure: a caller that signs out on an expired session tests this, not the case alone.
    bool isUnauthorized() const noexcept {
        return case_ == Case::unauthenticated || httpStatus_ == 401;
    }

private:
    APIError(Case errorCase, const std::string& description, std::optional<int> httpStatus);

    Case case_;
    std::optional<int> httpStatus_;
};

} // namespace qm::client
