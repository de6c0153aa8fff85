/*
 * Judges a request by its parsed headers alone: a browser header ends the scan with a refusal,
 * while the Host verdict waits until all headers are seen.
 */
#include "vault/RequestGuard.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace qm::vault {
namespace {

constexpr std::array<std::string_view, 5> browserHeaders{"origin", "referer", "sec-fetch-site",
                                                         "sec-fetch-dest", "sec-fetch-user"};

bool isAllowedHost(std::string_view value, std::uint16_t port) {
    std::string host(value);
    std::transform(host.begin(), host.end(), host.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The port is mandatory: with port 8080, "localhost:8080" matches and a bare "localhost" does
    // not.
    const auto suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix || host == "[::1]" + suffix;
}

} // namespace

bool isLocalToolRequest(const RequestHead& head, std::uint16_t port) {
    if (head.form == RequestHead::Form::malformed) {
        return false;
    }
    int hosts = 0;
    bool hostAllowed = false;
    for (const auto& header : head.headers) {
        if (std::find(browserHeaders.begin(), browserHeaders.end(), header.name) !=
            browserHeaders.end()) {
            return false;
        }
        if (header.name == "host") {
            ++hosts;
            // A second Host overwrites this verdict but also makes the count 2, so the request is
            // refused whichever value came last.
            hostAllowed = isAllowedHost(header.value, port);
        }
    }
    return hosts == 1 && hostAllowed;
}

} // namespace qm::vault
