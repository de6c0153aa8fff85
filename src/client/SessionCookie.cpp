/*
 * Picks the session cookie out of header fields and decides whether it outlives a change of base
 * URL, by comparing text and keeping no state between calls.
 */
#include "client/SessionCookie.hpp"

#include "client/URLComponents.hpp"

#include <algorithm>

namespace qm::client {
namespace {

// Folds only A to Z. The sizes are compared first because std::equal reads as many characters of b
// as a has.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// ";;a=1; Path=/" gives "a=1", and ";;" gives an empty view. The result points into the argument.
std::string_view firstPiece(std::string_view value) {
    while (!value.empty()) {
        const auto semicolon = value.find(';');
        const auto piece = value.substr(0, semicolon);
        if (!piece.empty()) {
            return piece;
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        value.remove_prefix(semicolon + 1);
    }
    return {};
}

} // namespace

std::optional<std::string> sessionCookieIn(const std::vector<http::HeaderField>& fields) {
    for (const auto& field : fields) {
        if (!equalsIgnoringCase(field.name, "Set-Cookie")) {
            continue;
        }
        const auto piece = firstPiece(field.value);
        if (piece.starts_with(sessionCookiePrefix)) {
            return std::string(piece);
        }
    }
    return std::nullopt;
}

bool keepsSessionCookie(std::string_view previous, std::string_view next) {
    if (previous == next) {
        return true;
    }
    const auto before = URLComponents::split(previous);
    const auto after = URLComponents::split(next);
    if (!before || !after) {
        return false;
    }
    return before->host == after->host && before->port == after->port &&
           before->scheme == after->scheme;
}

} // namespace qm::client
