/*
 * Reads one HTTP/1.x request from a socket and writes one answer back, with the text helpers this
 * needs. Reading collects bytes until the blank line that ends the head, parses the head, and only
 * then knows how many body bytes to wait for. It waits in short slices, so a stop request is
 * noticed even while the peer is silent. The outcome is reported as a status, and the request is
 * whole only when that is complete. Query and escape decoding are separate steps, so the recorded
 * request keeps its target as sent.
 */
#include "support/workspace_server/HttpWire.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace qm::testing::wire {
namespace {

// 1 MiB, tested before each further read while the end of the head is missing, so the buffer can
// pass it by up to one chunk. The 64 MiB below is tested against the declared length before more
// of the body is read.
constexpr std::size_t headerLimit = 1 << 20;
constexpr std::size_t bodyLimit = 64 << 20;

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Waits for bytes and appends them; false when the peer closed, went silent or we must stop.
ReadStatus receiveMore(int socket, std::string& buffer, std::stop_token stop,
                       std::chrono::milliseconds idleLimit) {
    // Starts at zero in each call, so idleLimit bounds the silence before the next chunk and not
    // the whole request. Time is counted in slices: with a limit of 120 ms the sum goes 50, 100,
    // 150 and the wait ends after the third. An interrupted poll() counts as a full slice.
    auto waited = std::chrono::milliseconds(0);
    constexpr auto slice = std::chrono::milliseconds(50);
    while (true) {
        if (stop.stop_requested()) {
            return ReadStatus::stopped;
        }
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        if (ready < 0 && errno != EINTR) {
            return ReadStatus::closed;
        }
        if (ready > 0) {
            char chunk[16384];
            const auto count = ::recv(socket, chunk, sizeof chunk, 0);
            if (count <= 0) {
                return ReadStatus::closed;
            }
            buffer.append(chunk, static_cast<std::size_t>(count));
            return ReadStatus::complete;
        }
        waited += slice;
        if (waited >= idleLimit) {
            return ReadStatus::closed;
        }
    }
}

bool parseHead(std::string_view head, RecordedRequest& request) {
    const auto lineEnd = head.find("\r\n");
    const auto requestLine = head.substr(0, lineEnd);
    // Without a blank, firstBlank is npos and npos + 1 wraps to 0, so the second search finds
    // nothing either and the line is refused. A third blank is refused too, leaving exactly
    // method, target and version.
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos ||
        requestLine.find(' ', secondBlank + 1) != std::string_view::npos) {
        return false;
    }
    request.method = std::string(requestLine.substr(0, firstBlank));
    request.target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));
    const auto version = requestLine.substr(secondBlank + 1);
    if (request.method.empty() || request.target.empty() || version.substr(0, 7) != "HTTP/1.") {
        return false;
    }
    const auto question = request.target.find('?');
    request.hasQuery = question != std::string::npos;
    request.path = request.target.substr(0, question);
    request.query = request.hasQuery ? request.target.substr(question + 1) : std::string();

    auto rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        // Refuses a line without a field name, and one starting with a blank, which in older HTTP
        // continued the field before it.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' ||
            line.front() == '\t') {
            return false;
        }
        request.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trimBlanks(line.substr(colon + 1)))});
    }
    return true;
}

// The declared body length; absent when the fields disagree or are not a number.
std::optional<std::size_t> contentLength(const RecordedRequest& request) {
    std::optional<std::size_t> length;
    for (const auto& value : request.headerValues("Content-Length")) {
        // With at most 12 digits and nothing else, stoull() can neither throw nor overflow. "5"
        // given twice means 5, "5" and "6" together are refused, and without any such field the
        // length is 0.
        if (value.empty() || value.size() > 12 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const auto parsed = static_cast<std::size_t>(std::stoull(value));
        if (length && *length != parsed) {
            return std::nullopt;
        }
        length = parsed;
    }
    return length.value_or(0);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

ReadResult readRequest(int socket, std::stop_token stop, std::chrono::milliseconds idleLimit) {
    ReadResult result;
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > headerLimit) {
            result.status = ReadStatus::malformed;
            return result;
        }
        const auto status = receiveMore(socket, buffer, stop, idleLimit);
        if (status != ReadStatus::complete) {
            // A peer that leaves before sending a single byte made no request, so its status stays
            // closed; one that leaves within the head sent a malformed request. A stop is reported
            // as such in both cases.
            result.status =
                buffer.empty() || status == ReadStatus::stopped ? status : ReadStatus::malformed;
            return result;
        }
    }
    // Transfer-Encoding is refused because the body is measured by Content-Length alone; a chunked
    // body without that field would be taken as empty.
    if (!parseHead(std::string_view(buffer).substr(0, headEnd), result.request) ||
        result.request.header("Transfer-Encoding")) {
        result.status = ReadStatus::malformed;
        return result;
    }
    const auto length = contentLength(result.request);
    if (!length || *length > bodyLimit) {
        result.status = ReadStatus::malformed;
        return result;
    }
    const auto bodyStart = headEnd + 4;
    // The reads for the head may already have brought some or all of the body, so only missing
    // bytes are awaited. Bytes past the declared length are dropped.
    while (buffer.size() - bodyStart < *length) {
        const auto status = receiveMore(socket, buffer, stop, idleLimit);
        if (status != ReadStatus::complete) {
            result.status = status == ReadStatus::stopped ? status : ReadStatus::malformed;
            return result;
        }
    }
    result.request.body = buffer.substr(bodyStart, *length);
    result.status = ReadStatus::complete;
    return result;
}

void writeAnswer(int socket, const ScriptedAnswer& answer) {
    std::string text =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    // Scripted fields go out unchanged, even a Content-Length that does not match the body. Noting
    // the two names here keeps the defaults below from sending them twice.
    for (const auto& field : answer.headers) {
        hasLength = hasLength || equalsIgnoringCase(field.name, "Content-Length");
        hasConnection = hasConnection || equalsIgnoringCase(field.name, "Connection");
        text += field.name + ": " + field.value + "\r\n";
    }
    if (!hasLength) {
        text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    if (!hasConnection) {
        text += "Connection: close\r\n";
    }
    text += "\r\n";
    text += answer.body;
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send() may take only part of the text, so the rest goes out in further rounds.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; the SIGPIPE raised
        // otherwise would by default end the whole process.
        const auto count = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

std::string reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%2F" has size 3 and passes at i = 0, "%2" has size 2 and
            // fails. The digits 2 and 15 then give 2 * 16 + 15 = 47, which is "/".
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> items;
    while (!query.empty()) {
        // Splitting comes before decoding, so an escaped "%26" stays inside its value. "a=1&&b"
        // gives a with "1" and b with an empty value, and "a=b=c" gives a with "b=c". One bad
        // escape discards the whole query.
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        const auto name = percentDecode(item.substr(0, equals), true);
        const auto value = percentDecode(
            equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1), true);
        if (!name || !value) {
            return std::nullopt;
        }
        items.emplace_back(*name, *value);
    }
    return items;
}

} // namespace qm::testing::wire
