// The local request broker, fed one request through a real loopback connection that is then
// half-closed (its answer is made on its own thread, from what it read). Whatever arrives, the
// answer is one of the broker's fixed answers; a local tool's request of this user is never
// refused; a malformed head is never let in; the health and queued answers come only for their
// request lines; and a queued answer means the title now waits in the queue.
// "$PORT" in an input stands for the broker's port, so inputs can name the right Host.

#include "fuzz/FuzzCheck.hpp"
#include "fuzz/ScratchFolder.hpp"
#include "platform/files/Files.hpp"
#include "platform/text/Unicode.hpp"
#include "vault/HttpRequestHead.hpp"
#include "vault/RequestGuard.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "vault/VaultRequestBroker.hpp"
#include "vault/VaultRequestPayload.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace qm;
using vault::VaultAccessRequest;

std::string answer(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

const std::string healthAnswer =
    answer("200 OK", R"({"ok":true,"service":"Quillmere Companion vault broker"})");
const std::string queuedAnswer =
    answer("202 Accepted", R"({"message":"Request queued in Quillmere Companion. Approve it in )"
                           R"(Vault to copy locally.","ok":true,"status":"Pending"})");
const std::string forbiddenAnswer = answer("403 Forbidden", R"({"error":"Forbidden","ok":false})");
const std::string notQueuedAnswer =
    answer("500 Internal Server Error", R"({"error":"Request could not be queued","ok":false})");

const std::set<std::string>& fixedAnswers() {
    static const std::set<std::string> answers{
        healthAnswer,
        queuedAnswer,
        notQueuedAnswer,
        forbiddenAnswer,
        answer("400 Bad Request", R"({"error":"Invalid request","ok":false})"),
        answer("400 Bad Request", R"({"error":"Missing body","ok":false})"),
        answer("400 Bad Request", R"({"error":"Missing itemTitle","ok":false})"),
        answer("404 Not Found", R"({"error":"Unknown endpoint","ok":false})"),
    };
    return answers;
}

// One broker for the whole run, its queue file in memory.
struct Harness {
    fuzz::ScratchFolder scratch{"broker"};
    std::filesystem::path queue = scratch.path() / "vault-access-requests.json";
    vault::VaultRequestBroker broker;
    std::uint16_t port = 0;

    Harness()
        : broker(vault::VaultRequestBrokerOptions{.port = 0,
                                                  .queueFile = queue,
                                                  .readTimeout = std::chrono::milliseconds(5000),
                                                  .maxConnections = 4}) {
        broker.start();
        const auto bound = broker.listeningPort();
        fuzz::require(bound.has_value(), "the broker did not start");
        port = *bound;
    }
};

// The errno that ended the last answer early, 0 when it ended with the connection's close.
int lastReceiveError = 0;

// Sends the bytes on a new connection and reads the answer to the end.

std::string sendAndReceive(std::uint16_t port, std::string_view bytes) {
    lastReceiveError = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fuzz::require(fd >= 0, "socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // libFuzzer's timer interrupts system calls: an interrupted connect goes on by itself.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fuzz::require(errno == EINTR, "connect failed");
        pollfd wait{fd, POLLOUT, 0};
        while (::poll(&wait, 1, -1) < 0) {
            fuzz::require(errno == EINTR, "poll failed");
        }
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto result = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            break; // the broker may answer and close before taking everything
        }
        sent += static_cast<std::size_t>(result);
    }
    // The end of the request, so that the broker does not wait out its read timeout for a head
    // or a body that never comes.
    ::shutdown(fd, SHUT_WR);
    std::string received;
    std::array<char, 4096> chunk{};
    while (true) {
        const auto result = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            lastReceiveError = errno;
            break;
        }
        if (result == 0) {
            break;
        }
        received.append(chunk.data(), static_cast<std::size_t>(result));
    }
    // A reset instead of a lingering close, so a long run leaves no connections waiting.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return received;
}

std::string withPort(std::string_view input, std::uint16_t port) {
    std::string request(input);
    const std::string placeholder = "$PORT";
    const auto number = std::to_string(port);
    for (auto at = request.find(placeholder); at != std::string::npos;
         at = request.find(placeholder, at + number.size())) {
        request.replace(at, placeholder.size(), number);
    }
    return request;
}

// The title a queued answer must have put in the queue: the body follows a whole head of CR LF
// lines, as long as Content-Length says, and the broker reads at most 65,536 bytes.
std::optional<std::string> titleOf(std::string_view request) {
    request = request.substr(0, 65536);
    const auto head = vault::parseRequestHead(request, true);
    if (head.form != vault::RequestHead::Form::complete || !head.crlf) {
        return std::nullopt;
    }
    auto body = request.substr(head.end);
    if (head.contentLength) {
        body = body.substr(0, *head.contentLength);
    }
    try {
        return text::trimmed(json::decodeText<vault::VaultRequestPayload>(body).itemTitle);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    const auto request = withPort(fuzz::textOf(data, size), harness.port);
    auto reply = sendAndReceive(harness.port, request);
    const auto head = vault::parseRequestHead(std::string_view(request).substr(0, 65536), true);
    // A client that expects it may be told to go on before the answer.
    const std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    if (reply.starts_with(interim)) {
        fuzz::require(head.expectsContinue, "told to go on without asking");
        reply.erase(0, interim.size());
    }

    if (!fixedAnswers().contains(reply)) {
        std::fprintf(stderr, "answer of %zu bytes (%s): %s\n", reply.size(),
                     lastReceiveError != 0 ? std::strerror(lastReceiveError) : "closed",
                     reply.substr(0, 400).c_str());
        fuzz::fail("an answer that is not one of the fixed ones");
    }
    fuzz::require(reply != notQueuedAnswer, "a request could not be queued in a private folder");
    if (reply == forbiddenAnswer) {
        fuzz::require(!vault::isLocalToolRequest(head, harness.port),
                      "a local tool request of this user was refused");
    }
    if (head.form == vault::RequestHead::Form::malformed) {
        fuzz::require(reply.starts_with("HTTP/1.1 400 "), "a malformed head was let in");
    }
    const auto firstLine = std::string_view(request).substr(0, request.find("\r\n"));
    if (reply == healthAnswer) {
        fuzz::require(firstLine.starts_with("GET /health "), "health answer to another request");
    }
    if (reply == queuedAnswer) {
        fuzz::require(firstLine.starts_with("POST /vault/request "),
                      "queued answer to another request");
        const auto title = titleOf(request);
        fuzz::require(title.has_value() && !title->empty(), "queued a request without a title");
        const auto queued = VaultAccessRequest::loadAll(harness.queue);
        fuzz::require(queued.size() <= VaultAccessRequest::queueLimit, "the queue over its limit");
        const auto lowered = text::lowercased(*title);
        fuzz::require(std::any_of(queued.begin(), queued.end(),
                                  [&](const VaultAccessRequest& entry) {
                                      return entry.status ==
                                                 vault::VaultAccessRequestStatus::pending &&
                                             text::lowercased(entry.itemTitle) == lowered;
                                  }),
                      "a queued answer without the title waiting in the queue");
    }
    return 0;
}
