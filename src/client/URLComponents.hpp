#pragma once

// A strict splitter of absolute URLs into their parts, without resolving them against any other
// URL and without decoding anything: every part is kept as the text that stood in the URL.

#include <optional>
#include <string>
#include <string_view>

namespace qm::client {

struct URLComponents {
    std::string scheme;
    // Present exactly when the URL has an authority ("//" after the scheme).
    std::optional<std::string> host;
    std::optional<std::string> user;
    // Only an explicit port; "http://h:/" has none.
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(const URLComponents&) const = default;

    // Absent unless `text` is scheme ":" ["//" [user "@"] host [":" port]] path ["?" query]
    // ["#" fragment] with only the characters each part may hold, a percent sign always
    // followed by two hexadecimal digits, and a port from 0 to 65535.
    static std::optional<URLComponents> split(std::string_view text);

    // False when `path` cannot stand as this URL's path: a character a path may not hold, a
    // path that does not begin with "/" after an authority, or one beginning "//" without one.
    bool acceptsPath(std::string_view path) const;
    static bool isValidQuery(std::string_view query);

    // The URL text again, the port written in decimal.
    std::string text() const;
};

} // namespace qm::client
