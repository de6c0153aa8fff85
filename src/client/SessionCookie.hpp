#pragma once

// The session cookie rules: which Set-Cookie field of an answer carries the session, and which
// change of the server address drops it.

#include "platform/http/Http.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

inline constexpr std::string_view sessionCookiePrefix = "zuvo_session=";

// Of every field named Set-Cookie (any letter case), in order, takes the part of the value
// before the first ";" (empty parts skipped, nothing trimmed) and returns the first that begins
// with "zuvo_session=", letter case significant. Each field is looked at on its own: a value is
// never split at commas.
std::optional<std::string> sessionCookieIn(const std::vector<http::HeaderField>& fields);

// Whether a held cookie survives moving the base URL from `previous` to `next`: kept when host,
// explicit port and scheme are all the same (exact text); a change of path, query or user keeps
// it. When either address cannot be split, only an identical text keeps it.
bool keepsSessionCookie(std::string_view previous, std::string_view next);

} // namespace qm::client
