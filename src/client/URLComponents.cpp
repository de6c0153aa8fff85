/*
 * Takes a URL apart by cutting pieces off its text, checking the characters of each piece before
 * storing it. split removes the scheme first, then fragment and query from the back, then the
 * authority, and what remains is the path. acceptsPath is used both by split and by callers that
 * replace the path, so text() can write a URL that splits into the same parts.
 */
#include "client/URLComponents.hpp"

#include "client/URLCharacters.hpp"

#include <algorithm>

namespace qm::client {
namespace {

// True when every character is unreserved, a sub-delimiter, one of `extra`, or part of a
// well-formed percent escape.
bool consistsOf(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes, while "%4" has size 2 and 0 + 2
            // >= 2 refuses it.
            if (i + 2 >= text.size()) {
                return false;
            }
            if (!isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !isAlpha(scheme.front())) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

bool isValidPathText(std::string_view path) {
    return consistsOf(path, ":@/");
}

// Splits "host[:port]" or "[literal][:port]" into `parts`.
bool splitHostAndPort(std::string_view hostPort, URLComponents& parts) {
    std::string_view host;
    std::string_view rest;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // The brackets stay part of the host: "[::1]:80" gives host "[::1]" and rest ":80".
        const auto literal = hostPort.substr(1, close - 1);
        // consistsOf lets percent escapes through, so they are refused separately. The literal is
        // checked for characters only, not for being a well-formed address.
        if (literal.empty() || !consistsOf(literal, ":") ||
            literal.find('%') != std::string_view::npos) {
            return false;
        }
        host = hostPort.substr(0, close + 1);
        rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
    } else {
        // The first colon ends the host, so "a:b:1" leaves ":b:1", which fails the digit check
        // below.
        const auto colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
        if (!consistsOf(host, "")) {
            return false;
        }
    }
    parts.host = std::string(host);
    if (rest.empty()) {
        return true;
    }
    const auto digits = rest.substr(1);
    if (digits.empty()) {
        return true;
    }
    // At most five digits keep the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return false;
    }
    int port = 0;
    for (const char c : digits) {
        port = port * 10 + (c - '0');
    }
    if (port > 65535) {
        return false;
    }
    parts.port = port;
    return true;
}

} // namespace

std::optional<URLComponents> URLComponents::split(std::string_view text) {
    URLComponents parts;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !isValidScheme(text.substr(0, colon))) {
        return std::nullopt;
    }
    parts.scheme = std::string(text.substr(0, colon));
    auto rest = text.substr(colon + 1);

    // The fragment goes first because it may itself hold a question mark: "s:a?b#c?d" has query
    // "b" and fragment "c?d".
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!isValidQuery(fragment)) {
            return std::nullopt;
        }
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!isValidQuery(query)) {
            return std::nullopt;
        }
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The first "@" ends the user. A second one would land in the host or port, where it is
        // refused.
        if (const auto at = authority.find('@'); at != std::string_view::npos) {
            const auto user = authority.substr(0, at);
            if (!consistsOf(user, ":")) {
                return std::nullopt;
            }
            parts.user = std::string(user);
            authority = authority.substr(at + 1);
        }
        if (!splitHostAndPort(authority, parts)) {
            return std::nullopt;
        }
    }
    // Must come after the authority is read, since acceptsPath decides by whether host is set.
    if (!parts.acceptsPath(rest)) {
        return std::nullopt;
    }
    parts.path = std::string(rest);
    return parts;
}

bool URLComponents::acceptsPath(std::string_view candidate) const {
    if (!isValidPathText(candidate)) {
        return false;
    }
    // Without the leading slash, text() would run the path into the host or port.
    if (host) {
        return candidate.empty() || candidate.front() == '/';
    }
    // A path beginning "//" with no host would be read as an authority when the text is split
    // again.
    return !candidate.starts_with("//");
}

bool URLComponents::isValidQuery(std::string_view query) {
    return consistsOf(query, ":@/?");
}

std::string URLComponents::text() const {
    std::string result = scheme + ":";
    if (host) {
        result += "//";
        if (user) {
            result += *user + "@";
        }
        result += *host;
        if (port) {
            result += ":" + std::to_string(*port);
        }
    }
    result += path;
    if (query) {
        result += "?" + *query;
    }
    if (fragment) {
        result += "#" + *fragment;
    }
    return result;
}

} // namespace qm::client
