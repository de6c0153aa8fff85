#include "vault/RequestGuard.hpp"

#include <array>
#include <string>

namespace qm::vault {
namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = asciiLower(c);
    }
    return lower;
}

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isAllowedHost(std::string_view value, std::uint16_t port) {
    const auto host = lowerAscii(trimmedSpaces(value));
    const auto suffix = ":" + std::to_string(port);
    const std::array<std::string, 3> allowed{"127.0.0.1" + suffix, "localhost" + suffix,
                                             "[::1]" + suffix};
    for (const auto& candidate : allowed) {
        if (host == candidate) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isLocalToolRequest(std::string_view request, std::uint16_t port) {
    // Skip the request line.
    auto lineEnd = request.find('\n');
    if (lineEnd == std::string_view::npos) {
        return false;
    }
    std::size_t at = lineEnd + 1;
    int hosts = 0;
    bool hostAllowed = false;
    while (at < request.size()) {
        lineEnd = request.find('\n', at);
        auto line = request.substr(at, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                         : lineEnd - at);
        at = lineEnd == std::string_view::npos ? request.size() : lineEnd + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            break; // end of the header section
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto name = lowerAscii(trimmedSpaces(line.substr(0, colon)));
        if (name == "origin" || name == "referer" || name.starts_with("sec-fetch-")) {
            return false;
        }
        if (name == "host") {
            ++hosts;
            hostAllowed = isAllowedHost(line.substr(colon + 1), port);
        }
    }
    return hosts == 1 && hostAllowed;
}

} // namespace qm::vault
