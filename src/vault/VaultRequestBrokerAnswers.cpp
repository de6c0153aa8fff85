// How the broker answers a request, and how it queues it.

#include "platform/text/Unicode.hpp"
#include "vault/HttpRequestHead.hpp"
#include "vault/RequestGuard.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "vault/VaultRequestBroker.hpp"

#include <exception>

namespace qm::vault {
namespace {

// The trailing space closes the path, so "GET /healthz" and "GET /health?x=1" don't match and end
// at the 404. The comparison is case-sensitive.
constexpr std::string_view healthLine = "GET /health ";
constexpr std::string_view secretRequestLine = "POST /vault/request ";

// A body that can't be serialized is replaced by an empty object, and the status line still goes
// out as asked.
std::string httpResponse(std::string_view status, const json::Value& body) {
    std::string serialized;
    try {
        serialized = json::dump(body);
    } catch (const std::exception&) {
        serialized = "{}";
    }
    std::string answer;
    answer.reserve(128 + serialized.size());
    answer.append("HTTP/1.1 ").append(status).append("\r\n");
    answer.append("Content-Type: application/json\r\n");
    // The length is taken from the finished text because it counts bytes, not characters: "{}"
    // gives 2, and a two-byte letter counts as 2.
    answer.append("Content-Length: ").append(std::to_string(serialized.size())).append("\r\n");
    answer.append("Connection: close\r\n\r\n");
    answer.append(serialized);
    return answer;
}

std::string failure(std::string_view status, std::string_view error) {
    return httpResponse(
        status, json::ObjectWriter().set("ok", false).set("error", std::string(error)).take());
}

// Folds case only. Spacing inside the text still counts, so callers trim both sides first.
bool sameText(std::string_view a, std::string_view b) {
    return text::lowercased(a) == text::lowercased(b);
}

} // namespace

std::string VaultRequestBroker::refusal() {
    return failure("403 Forbidden", "Forbidden");
}

// The checks run from the outside in: encoding, head, origin of the request, then the route. Each
// returns at once, so nothing is decoded or queued for a request that an earlier check turned
// down.
std::string VaultRequestBroker::response(std::string_view bytes) const {
    if (!text::isValidUtf8(bytes)) {
        return failure("400 Bad Request", "Invalid request");
    }
    const auto head = parseRequestHead(bytes, true);
    if (head.form == RequestHead::Form::malformed) {
        return failure("400 Bad Request", "Invalid request");
    }
    // Stands before the routes, so even the health check gets a 403 when the guard says no. Empty
    // input skips the guard but matches neither route, so it can't reach the queue.
    if (!bytes.empty() && !isLocalToolRequest(head, boundPort_)) {
        return refusal();
    }
    // Without a CR LF, find gives npos and substr takes the whole input, so the prefix tests below
    // still work.
    const auto firstLine = bytes.substr(0, bytes.find("\r\n"));
    if (firstLine.starts_with(healthLine)) {
        return httpResponse("200 OK",
                            json::ObjectWriter()
                                .set("ok", true)
                                .set("service", std::string("Quillmere Companion vault broker"))
                                .take());
    }
    if (firstLine.starts_with(secretRequestLine)) {
        // The body follows a head of CR LF lines; with Content-Length it is that many bytes.
        if (head.form != RequestHead::Form::complete || !head.crlf) {
            return failure("400 Bad Request", "Missing body");
        }
        auto body = bytes.substr(head.end);
        if (head.contentLength) {
            // Cuts off what follows the declared length: 25 bytes with a Content-Length of 20
            // leave the first 20. A shorter body is passed on as it is, since substr stops at the
            // end.
            body = body.substr(0, *head.contentLength);
        }
        // Stays empty when decoding throws, so broken JSON, a member of the wrong type and a blank
        // title all get the same 400 below.
        std::optional<VaultRequestPayload> payload;
        try {
            payload = json::decodeText<VaultRequestPayload>(body);
        } catch (const std::exception&) {
        }
        if (!payload || text::trimmed(payload->itemTitle).empty()) {
            return failure("400 Bad Request", "Missing itemTitle");
        }
        if (!enqueue(*payload)) {
            return failure("500 Internal Server Error", "Request could not be queued");
        }
        return httpResponse(
            "202 Accepted",
            json::ObjectWriter()
                .set("ok", true)
                .set("status", std::string("Pending"))
                .set("message", std::string("Request queued in Quillmere Companion. Approve it in "
                                            "Vault to copy locally."))
                .take());
    }
    return failure("404 Not Found", "Unknown endpoint");
}

// Trims and fills in the defaults before comparing, so a request without a reason matches an
// earlier one that also had none. The stored entry holds these normalized texts, not the raw ones.
bool VaultRequestBroker::enqueue(const VaultRequestPayload& payload) const {
    const auto title = text::trimmed(payload.itemTitle);
    const auto requester =
        nilIfBlank(text::trimmed(payload.requester.value_or(""))).value_or("Codex");
    const auto reason = nilIfBlank(text::trimmed(payload.reason.value_or("")))
                            .value_or("Needed by an AI coding assistant.");
    const auto change = [&](std::vector<VaultAccessRequest>& requests) {
        for (const auto& request : requests) {
            // Only a pending entry blocks a repeat; once it has another status, the same request
            // is queued again. Title, requester and reason must all agree: "Mail Login" and " mail
            // login" are the same title, but a different reason makes a second entry.
            if (request.status == VaultAccessRequestStatus::pending &&
                sameText(request.itemTitle, title) && sameText(request.requester, requester) &&
                sameText(request.reason, reason)) {
                return false; // already waiting for the user
            }
        }
        // Inserted at the front, so the newest request comes first.
        requests.insert(requests.begin(),
                        VaultAccessRequest{Uuid::random(), title, requester, reason,
                                           VaultAccessRequestStatus::pending,
                                           time::LocalDate::now(), std::nullopt});
        return true;
    };
    // The search for a duplicate and the insertion happen in one callback, on the one list
    // modifyAll hands over. A configured queue file replaces modifyAll's default.
    const auto result = options_.queueFile
                            ? VaultAccessRequest::modifyAll(change, *options_.queueFile)
                            : VaultAccessRequest::modifyAll(change);
    return !result.failed();
}

} // namespace qm::vault
