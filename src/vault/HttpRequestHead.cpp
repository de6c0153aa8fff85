/*
 * Parses the head of an HTTP request from the bytes received so far, line by line, up to the blank
 * line that ends it. Each call starts again at the first byte and keeps no state, so a caller can
 * pass the longer buffer once more has arrived. Header lines go through addHeader, which checks
 * them and picks out the body length and the expectation; the first bad line ends the parse as
 * malformed.
 */
#include "vault/HttpRequestHead.hpp"

#include <algorithm>
#include <charconv>

namespace qm::vault {
namespace {

constexpr std::size_t contentLengthCap = std::size_t{1} << 40;

// RFC 9110 token characters.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Field values may hold visible characters, blanks and any byte of a UTF-8 character.
bool isValueChar(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
    // range check.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// Adds one header line; false when it is malformed.
bool addHeader(RequestHead& head, std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const auto name = line.substr(0, colon);
    const auto value = trimmedBlanks(line.substr(colon + 1));
    // The name is not trimmed, so "Host : a" is refused for the blank before its colon.
    if (!std::all_of(name.begin(), name.end(), isTokenChar) ||
        !std::all_of(value.begin(), value.end(), isValueChar)) {
        return false;
    }
    auto lowered = lowerAscii(name);
    if (lowered == "content-length") {
        std::size_t length = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        // Signs, blanks and trailing text fail here, as in "+5" or "12a". A number too large for
        // size_t passes, because from_chars still consumes all its digits.
        const bool digitsOnly = !value.empty() && end == value.data() + value.size() &&
                                (error == std::errc() || error == std::errc::result_out_of_range);
        // A repeated length is refused even when both values agree.
        if (!digitsOnly || head.contentLength) {
            return false; // not a number, or a second one
        }
        // Overflowing and merely huge lengths both end up as the cap, 2^40.
        head.contentLength =
            error == std::errc() ? std::min(length, contentLengthCap) : contentLengthCap;
    } else if (lowered == "expect") {
        head.expectsContinue = lowerAscii(value) == "100-continue";
    }
    head.headers.push_back({std::move(lowered), value});
    return true;
}

} // namespace

RequestHead parseRequestHead(std::string_view bytes, bool whole) {
    RequestHead head;
    std::size_t at = 0;
    bool firstLine = true;
    while (at < bytes.size()) {
        const auto lineEnd = bytes.find('\n', at);
        if (lineEnd == std::string_view::npos && !whole) {
            return head; // the rest of this line is still on its way
        }
        const auto next = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        auto line =
            bytes.substr(at, (lineEnd == std::string_view::npos ? bytes.size() : lineEnd) - at);
        if (lineEnd != std::string_view::npos) {
            const bool endsInCr = !line.empty() && line.back() == '\r';
            if (endsInCr) {
                line.remove_suffix(1);
            }
            if (firstLine) {
                // The request line sets the line ending that all later lines must share.
                head.crlf = endsInCr;
            } else if (endsInCr != head.crlf) {
                head.form = RequestHead::Form::malformed; // one line end here, another there
                return head;
            }
        }
        at = next;
        if (firstLine) {
            firstLine = false; // the request line: the broker matches its beginning only
            continue;
        }
        // An empty line here always had a line end, as the loop stops once no bytes are left; so
        // front() below has a character to read.
        if (line.empty() && lineEnd != std::string_view::npos) {
            head.form = RequestHead::Form::complete;
            // The offset just past the blank line, where a body would start.
            head.end = at;
            return head;
        }
        if (line.front() == ' ' || line.front() == '\t' || !addHeader(head, line)) {
            head.form = RequestHead::Form::malformed; // a folded line, or not a header at all
            return head;
        }
    }
    // The bytes ran out before a blank line, so the form stays as it was initialised.
    return head;
}

} // namespace qm::vault
