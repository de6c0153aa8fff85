/*
 * The constructor is private, so each failure is made by one of the named functions, which pair a
 * case with its text and status. That text becomes what().
 */
#include "client/APIError.hpp"

namespace qm::client {

APIError::APIError(Case errorCase, const std::string& description, std::optional<int> httpStatus)
    : std::runtime_error(description)
    , case_(errorCase)
    , httpStatus_(httpStatus) {}

APIError APIError::server(std::string message, std::optional<int> httpStatus) {
    return {Case::server, message, httpStatus};
}

// Carries no status, because the address fails before any answer exists.
APIError APIError::invalidBaseURL() {
    return {Case::invalidBaseURL, "The server address is not valid.", std::nullopt};
}

APIError APIError::invalidResponse(std::optional<int> httpStatus) {
    return {Case::invalidResponse, "The server returned an unexpected response.", httpStatus};
}

APIError APIError::unauthenticated(int httpStatus) {
    return {Case::unauthenticated, "Sign in to continue.", httpStatus};
}

} // namespace qm::client
