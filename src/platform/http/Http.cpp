#include "platform/http/Http.hpp"

#include "platform/http/CurlTransfer.hpp"

namespace qm::http {
namespace {

constexpr int maximumRedirects = 5;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 303, and 301/302 after a POST, continue as a GET without the body and its fields.
void turnIntoGet(Request& request) {
    request.method = "GET";
    request.body.reset();
    std::erase_if(request.headers, [](const HeaderField& field) {
        return detail::equalsIgnoringCase(field.name, "Content-Type") ||
               detail::equalsIgnoringCase(field.name, "Content-Length");
    });
}

} // namespace

Response send(const Request& request, std::stop_token stop) {
    const auto origin = detail::originOf(request.url);
    if (!origin) {
        throw TransportError(TransportError::Kind::unsupportedURL,
                             "The URL is not valid: " + request.url);
    }
    if (origin->scheme != "http" && origin->scheme != "https") {
        throw TransportError(TransportError::Kind::unsupportedURL,
                             "Unsupported URL scheme: " + origin->scheme);
    }

    Request current = request;
    for (int hop = 0;; ++hop) {
        auto exchange = detail::transfer(current, stop);
        const auto& response = exchange.response;
        if (!response.isHttp || !isRedirect(response.status) || exchange.redirectURL.empty() ||
            hop == maximumRedirects) {
            return std::move(exchange.response);
        }
        // The explicit headers (the session cookie among them) may only go back to the same
        // scheme, host and port; any other target is handed to the caller unfollowed.
        if (detail::originOf(exchange.redirectURL) != origin) {
            return std::move(exchange.response);
        }
        if (response.status == 303 ||
            ((response.status == 301 || response.status == 302) && current.method == "POST")) {
            turnIntoGet(current);
        }
        current.url = exchange.redirectURL;
    }
}

} // namespace qm::http
