/*
 * Splits the base URL, puts the request's path and query in place of its own after checking each,
 * and joins the parts again. A failed split or check surfaces as the same invalidBaseURL error.
 */
#include "client/RequestURL.hpp"

#include "client/APIError.hpp"
#include "client/URLComponents.hpp"

namespace qm::client {

std::string requestURL(std::string_view baseURL, std::string_view path) {
    auto components = URLComponents::split(baseURL);
    if (!components) {
        throw APIError::invalidBaseURL();
    }
    const auto question = path.find('?');
    const auto newPath = path.substr(0, question);
    // Whether a path fits depends on the base: with a host, "/tasks" passes and "tasks" is
    // refused.
    if (!components->acceptsPath(newPath)) {
        throw APIError::invalidBaseURL();
    }
    components->path = std::string(newPath);
    if (question != std::string_view::npos) {
        const auto query = path.substr(question + 1);
        if (!URLComponents::isValidQuery(query)) {
            throw APIError::invalidBaseURL();
        }
        components->query = std::string(query);
    }
    // A fragment never goes on the wire; leaving it off keeps the transport's URL plain.
    components->fragment.reset();
    return components->text();
}

} // namespace qm::client
