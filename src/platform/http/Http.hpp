#pragma once

// One blocking HTTP exchange over libcurl. Thread-safe: every call uses its own easy handle.
// No cookie engine, no disk cache, only the http and https protocols.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qm::http {

struct HeaderField {
    std::string name;
    std::string value;

    bool operator==(const HeaderField&) const = default;
};

struct Request {
    std::string method = "GET";
    std::string url;
    // Sent in this order, exactly as given; nothing else is added but what HTTP/1.1 requires
    // (Host, Content-Length).
    std::vector<HeaderField> headers;
    std::optional<std::string> body;
    // The transfer fails when no byte moves for this long.
    std::chrono::seconds idleTimeout{60};
};

struct Response {
    // False when the peer answered with something that is not HTTP.
    bool isHttp = true;
    int status = 0;
    // Every header field of the final answer on its own, in received order, names as sent.
    std::vector<HeaderField> headers;
    std::string body;
};

// The transfer failed before a complete answer arrived.
class TransportError : public std::runtime_error {
public:
    enum class Kind { cancelled, timedOut, connection, tls, unsupportedURL, other };

    TransportError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Sends `request` and waits for the whole answer. A stop request aborts the transfer promptly
// with TransportError::Kind::cancelled. Redirects are followed only within the same scheme, host
// and port; a redirect elsewhere is returned as the 3xx answer it is.
Response send(const Request& request, std::stop_token stop = {});

} // namespace qm::http
