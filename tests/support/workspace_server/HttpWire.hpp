#pragma once

// The server side of one HTTP/1.1 exchange over a connected socket: reading a request (headers
// and a Content-Length body) and writing an answer. Also the small text helpers of the wire.

#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <stop_token>
#include <string>
#include <string_view>

namespace qm::testing::wire {

enum class ReadStatus { complete, closed, malformed, stopped };

struct ReadResult {
    ReadStatus status = ReadStatus::closed;
    RecordedRequest request;
};

// Reads one request; gives up when the peer is silent for `idleLimit` or `stop` is requested.
ReadResult readRequest(int socket, std::stop_token stop,
                       std::chrono::milliseconds idleLimit = std::chrono::seconds(30));

// Writes the whole answer; a peer that has gone is ignored.
void writeAnswer(int socket, const ScriptedAnswer& answer);

std::string reasonPhrase(int status);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Percent-decoding; with `plusIsBlank` a "+" reads as a blank, as form decoding does.
// Absent when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsBlank);

// name=value pairs of a query, form-decoded, in order; absent when one does not decode.
std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query);

} // namespace qm::testing::wire
