#include "platform/json/Json.hpp"
#include "support/flood/LoopbackFlood.hpp"
#include "support/git/TempFolder.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "vault/VaultRequestBroker.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::vault {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// When connect fails the result is empty and errno tells why; callers print or compare it. The
// address is in network byte order, like s_addr.
files::UniqueDescriptor connectTo(std::uint16_t port,
                                  std::uint32_t address = htonl(INADDR_LOOPBACK)) {
    files::UniqueDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(socket);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        return {};
    }
    // A broker that never answers fails the test instead of hanging it.
    const timeval limit{10, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return socket;
}

void sendAll(int socket, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take just part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a write to a closed connection into an error return instead of a SIGPIPE that
        // would kill the test program.
        const auto result = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(result, 0) << std::strerror(errno);
        sent += static_cast<std::size_t>(result);
    }
}

// Everything the broker sends until it closes; a reset instead of the close fails the test.
std::string receiveAll(int socket) {
    std::string received;
    char buffer[4096];
    while (true) {
        const auto got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        EXPECT_EQ(got, 0) << "receive: " << std::strerror(errno);
        return received;
    }
}

std::string roundTrip(std::uint16_t port, std::string_view request) {
    const auto socket = connectTo(port);
    if (!socket) {
        ADD_FAILURE() << "connect: " << std::strerror(errno);
        return {};
    }
    sendAll(socket.get(), request);
    return receiveAll(socket.get());
}

// True when the socket has something to read (or was closed) within `wait`.
bool readableWithin(int socket, std::chrono::milliseconds wait) {
    // A close or reset wakes poll as well as data does. A timeout gives 0 and an error -1, and
    // both count as not readable.
    pollfd polled{socket, POLLIN, 0};
    return ::poll(&polled, 1, static_cast<int>(wait.count())) == 1;
}

// In a forked child: becomes user nobody and connects to the broker; the socket, or -1. Only
// system calls: the broker's thread runs in the parent too.
int connectAsNobody(std::uint16_t port) {
    constexpr uid_t nobody = 65534;
    // Groups and group id go before the user id, since after setuid() the process has no right
    // left to change them. The socket is opened after the switch, so the kernel records nobody as
    // its owner.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
        return -1;
    }
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval limit{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        return -1;
    }
    return socket;
}

// A client in a child process running as user nobody. It connects, reports that it has (one
// byte "+"), sends `request` (nothing when empty), passes on what the broker answers until the
// broker closes, and exits when the object goes. Only system calls after the fork: the broker's
// thread runs in this process too.
class ClientOfAnotherUser {
public:
    ClientOfAnotherUser(std::uint16_t port, const std::string& request) {
        // Two pipes: `answer` carries the child's bytes to the parent, `release` tells the child
        // by its closing that it may exit. If either cannot be made, pid_ stays -1 and the
        // destructor waits for nobody.
        int answer[2];
        int release[2];
        if (::pipe2(answer, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_ = ::fork();
        // Each side closes the ends it does not use. A pipe reports its end when the last writer
        // is gone, so a parent that kept answer[1] would read for ever in received(), and a child
        // that kept release[1] would not leave its last read.
        if (pid_ == 0) {
            ::close(answer[0]);
            ::close(release[1]);
            runChild(port, request, answer[1], release[0]);
        }
        ::close(answer[1]);
        ::close(release[0]);
        answer_ = files::UniqueDescriptor(answer[0]);
        release_ = files::UniqueDescriptor(release[1]);
    }

    ~ClientOfAnotherUser() {
        // Closing the write end comes first: it ends the child's last read, the child exits, and
        // waitpid() collects it. Waiting first would hang, as the child waits for this very close.
        release_.reset();
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    ClientOfAnotherUser(const ClientOfAnotherUser&) = delete;
    ClientOfAnotherUser& operator=(const ClientOfAnotherUser&) = delete;

    // True once the child is connected.
    bool connected() {
        // Waits until the child has connected or ended; in the latter case read gives 0 and the
        // result is false. Call it before received(), which would otherwise return the "+" as the
        // first byte.
        char marker = 0;
        return ::read(answer_.get(), &marker, 1) == 1 && marker == '+';
    }

    // What the broker sent the child, until it closed.
    std::string received() {
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::read(answer_.get(), buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

private:
    [[noreturn]] static void runChild(std::uint16_t port, const std::string& request, int answer,
                                      int release) {
        // The child leaves through _exit(), which skips the exit handlers and the buffered output
        // inherited from the test program. The "+" is written before the request is sent, so
        // connected() also holds when the broker resets the connection right after.
        const int socket = connectAsNobody(port);
        if (socket < 0 || ::write(answer, "+", 1) != 1) {
            ::_exit(3);
        }
        // A reset that comes before the send ends the child here; its pipe end closes with it and
        // received() returns an empty string.
        if (!request.empty() && ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            ::_exit(4);
        }
        char buffer[4096];
        for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;) {
            if (::write(answer, buffer, static_cast<std::size_t>(got)) != got) {
                ::_exit(5);
            }
        }
        ::close(answer);
        // The answer pipe is already closed, so the parent can go on, but the socket stays open
        // while this read blocks: the child holds its end of the connection until the object is
        // destroyed.
        char ignored = 0;
        [[maybe_unused]] const auto released = ::read(release, &ignored, 1);
        ::_exit(0);
    }

    pid_t pid_ = -1;
    files::UniqueDescriptor answer_;
    files::UniqueDescriptor release_;
};

// A client of user nobody that connects, sends `request` and closes at once, without waiting
// for an answer; returns when it has closed: true when it sent the request, false when the
// broker had refused the connection (reset it) before it could.
bool sendAndCloseAsAnotherUser(std::uint16_t port, const std::string& request) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int socket = connectAsNobody(port);
        if (socket < 0) {
            ::_exit(3);
        }
        // 1 stands for a connection already reset, 3 for trouble of the test itself, such as a
        // failed switch to nobody; the parent accepts codes 0 and 1.
        if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            ::_exit(errno == ECONNRESET || errno == EPIPE ? 1 : 3);
        }
        ::close(socket);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
    // A raw wait status of 0 means a normal exit with code 0; exit code 1 reads as 256 and gives
    // false.
    return status == 0;
}

struct Answer {
    std::string status;
    json::Value body;
};

// Checks the head byte for byte and returns the status and the parsed body.
Answer parseAnswer(const std::string& raw) {
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos || !raw.starts_with("HTTP/1.1 ")) {
        ADD_FAILURE() << "not an answer: " << raw;
        return {};
    }
    const auto statusEnd = raw.find("\r\n");
    // "HTTP/1.1 " is 9 characters long. For "HTTP/1.1 200 OK" the line ends at 15, so 15 - 9 = 6
    // characters are taken: "200 OK".
    Answer answer{raw.substr(9, statusEnd - 9), {}};
    const auto body = raw.substr(end + 4);
    // The whole head is rebuilt from the status and the real body length and compared at once, so
    // a header too many, another order or a wrong Content-Length fails here.
    EXPECT_EQ(raw.substr(0, end + 4), "HTTP/1.1 " + answer.status +
                                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                                          std::to_string(body.size()) +
                                          "\r\nConnection: close\r\n\r\n");
    answer.body = json::parse(body);
    return answer;
}

json::Value failureBody(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

const json::Value healthBody{{"ok", true}, {"service", "Quillmere Companion vault broker"}};
const json::Value queuedBody{
    {"ok", true},
    {"status", "Pending"},
    {"message", "Request queued in Quillmere Companion. Approve it in Vault to copy locally."}};

class VaultRequestBrokerTest : public ::testing::Test {
protected:
    void SetUp() override { startBroker({}); }

    void startBroker(VaultRequestBrokerOptions options) {
        broker_.reset();
        // Overwrites a port set by the caller: a fixed port could clash with another program on
        // the same machine. A queue file given by the test is kept.
        options.port = 0;
        if (!options.queueFile) {
            options.queueFile = queueFile_;
        }
        broker_.emplace(std::move(options));
        broker_->start();
        ASSERT_TRUE(broker_->listeningPort().has_value());
        port_ = *broker_->listeningPort();
    }

    // "{HOST}" stands for 127.0.0.1 and the broker's port.
    std::string withHost(std::string text) const {
        const std::string placeholder = "{HOST}";
        for (auto at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder)) {
            text.replace(at, placeholder.size(), "127.0.0.1:" + std::to_string(port_));
        }
        return text;
    }

    Answer ask(const std::string& request) {
        return parseAnswer(roundTrip(port_, withHost(request)));
    }

    Answer askForSecret(const std::string& body) {
        // The length is taken before ask() fills in the host, so the body must not contain
        // "{HOST}" itself. With Content-Length present, the broker can wait for a body that comes
        // in several reads.
        return ask("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\nContent-Type: "
                   "application/json\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // A connection of this user that holds one of the broker's places: its "100 Continue"
    // tells that the broker reads it; its body never comes. Empty when it was not answered.
    files::UniqueDescriptor holdPlace() const {
        auto socket = connectTo(port_);
        if (!socket) {
            return {};
        }
        // The 30 announced bytes are not sent, so the broker keeps reading until its timeout; the
        // tests that rely on the place set that to 60 seconds.
        sendAll(socket.get(), withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n"
                                       "Expect: 100-continue\r\nContent-Length: 30\r\n\r\n"));
        const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
        std::string received(interim.size(), '\0');
        if (::recv(socket.get(), received.data(), received.size(), MSG_WAITALL) !=
                static_cast<ssize_t>(interim.size()) ||
            received != interim) {
            return {};
        }
        return socket;
    }

    std::vector<VaultAccessRequest> queued() const {
        return VaultAccessRequest::loadAll(queueFile_);
    }

    qm::testing::TempFolder root_{"qm-vault"};
    const fs::path queueFile_ = root_.path() / "QuillmereCompanion" / "vault-access-requests.json";
    // An optional, so that startBroker() can replace it. Declared after root_, it is destroyed
    // first, and the folder is removed when no broker writes there any more.
    std::optional<VaultRequestBroker> broker_;
    std::uint16_t port_ = 0;
};

TEST_F(VaultRequestBrokerTest, AnswersEachRawRequestExactly) {
    struct Case {
        const char* name;
        std::string request;
        std::string status;
        json::Value body;
    };
    // Has no Content-Length, so the broker judges the body on what arrives with the head;
    // roundTrip() sends both together. The cases that need one more header drop the last two
    // characters, the CR LF of the blank line, and add their own lines.
    const std::string post = "POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n\r\n";
    // What the less plain rows rest on: \xC3\x28 opens a two-byte UTF-8 sequence and then lacks
    // its second byte. The NUL row needs the s suffix, as a plain literal would end at the NUL
    // when turned into a std::string. A health check with bare LF passes, while a POST with bare
    // LF is answered "Missing body" although text follows its blank line. The row with another
    // port takes 1, or 2 should the broker itself have 1. Sec-Fetch-Mode alone passes, while the
    // other Sec-Fetch headers lead to 403.
    const std::vector<Case> cases{
        {"health with version and headers",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n\r\n",
         "200 OK", healthBody},
        {"health with a query", "GET /health?x HTTP/1.1\r\nHost: {HOST}\r\n\r\n", "404 Not Found",
         failureBody("Unknown endpoint")},
        {"longer path", "GET /healthz HTTP/1.1\r\nHost: {HOST}\r\n\r\n", "404 Not Found",
         failureBody("Unknown endpoint")},
        {"lower-case method", "get /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n", "404 Not Found",
         failureBody("Unknown endpoint")},
        {"unknown endpoint", "GET /vault/items HTTP/1.1\r\nHost: {HOST}\r\n\r\n", "404 Not Found",
         failureBody("Unknown endpoint")},
        {"health with bare LF", "GET /health HTTP/1.1\nHost: {HOST}\n\n", "200 OK", healthBody},
        {"secret request with bare LF",
         "POST /vault/request HTTP/1.1\nHost: {HOST}\n\n{\"itemTitle\":\"Stripe\"}",
         "400 Bad Request", failureBody("Missing body")},
        {"invalid UTF-8", "GET /health HTTP/1.1\r\nHost: {HOST}\r\nX-Name: \xC3\x28\r\n\r\n",
         "400 Bad Request", failureBody("Invalid request")},
        {"blank itemTitle", post + R"({"itemTitle":" \n\t "})", "400 Bad Request",
         failureBody("Missing itemTitle")},
        {"absent itemTitle", post + R"({"reason":"deploy"})", "400 Bad Request",
         failureBody("Missing itemTitle")},
        {"numeric itemTitle", post + R"({"itemTitle":42})", "400 Bad Request",
         failureBody("Missing itemTitle")},
        {"numeric reason", post + R"({"itemTitle":"Stripe","reason":1})", "400 Bad Request",
         failureBody("Missing itemTitle")},
        {"body not JSON", post + "itemTitle=Stripe", "400 Bad Request",
         failureBody("Missing itemTitle")},
        {"empty body", post, "400 Bad Request", failureBody("Missing itemTitle")},
        {"Origin header",
         "POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\nOrigin: https://evil.example\r\n\r\n"
         R"({"itemTitle":"Stripe"})",
         "403 Forbidden", failureBody("Forbidden")},
        {"null Origin on a health check",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\norigin: null\r\n\r\n", "403 Forbidden",
         failureBody("Forbidden")},
        {"Referer header",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nReferer: https://evil.example/\r\n\r\n",
         "403 Forbidden", failureBody("Forbidden")},
        {"Sec-Fetch-Site header",
         "POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\nsec-fetch-mode: no-cors\r\n"
         "Sec-Fetch-Site: cross-site\r\n\r\n"
         R"({"itemTitle":"Stripe"})",
         "403 Forbidden", failureBody("Forbidden")},
        {"Sec-Fetch-Dest header",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nSec-Fetch-Dest: empty\r\n\r\n", "403 Forbidden",
         failureBody("Forbidden")},
        {"Sec-Fetch-User header",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nSec-Fetch-User: ?1\r\n\r\n", "403 Forbidden",
         failureBody("Forbidden")},
        {"Sec-Fetch-Mode alone (Node's fetch)",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nsec-fetch-mode: cors\r\n\r\n", "200 OK",
         healthBody},
        // Heads a reader could split in more than one way hide nothing: they are refused.
        {"NUL inside a header name",
         "POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\nOri\0gin: https://evil.example\r\n\r\n"s
         R"({"itemTitle":"Stripe"})",
         "400 Bad Request", failureBody("Invalid request")},
        {"folded continuation of Host",
         "GET /health HTTP/1.1\r\nHost: evil.example\r\n {HOST}\r\n\r\n", "400 Bad Request",
         failureBody("Invalid request")},
        {"bare-LF blank line before Origin",
         "POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n\nOrigin: https://evil.example\r\n\r\n"
         R"({"itemTitle":"Stripe"})",
         "400 Bad Request", failureBody("Invalid request")},
        {"blank before the colon",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nOrigin : https://evil.example\r\n\r\n",
         "400 Bad Request", failureBody("Invalid request")},
        {"header line without a colon",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nOrigin https://evil.example\r\n\r\n",
         "400 Bad Request", failureBody("Invalid request")},
        {"control character in a value",
         "GET /health HTTP/1.1\r\nHost: {HOST}\r\nX-Note: a\rOrigin: b\r\n\r\n", "400 Bad Request",
         failureBody("Invalid request")},
        {"two Content-Length headers",
         post.substr(0, post.size() - 2) + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}",
         "400 Bad Request", failureBody("Invalid request")},
        {"Content-Length that is not a number",
         post.substr(0, post.size() - 2) + "Content-Length: 2x\r\n\r\n{}", "400 Bad Request",
         failureBody("Invalid request")},
        {"foreign Host (DNS rebinding)",
         "POST /vault/request HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) +
             "\r\n\r\n" + R"({"itemTitle":"Stripe"})",
         "403 Forbidden", failureBody("Forbidden")},
        {"Host with another port",
         "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_ == 1 ? 2 : 1) +
             "\r\n\r\n",
         "403 Forbidden", failureBody("Forbidden")},
        {"Host without a port", "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n", "403 Forbidden",
         failureBody("Forbidden")},
        {"no Host", "GET /health HTTP/1.1\r\n\r\n", "403 Forbidden", failureBody("Forbidden")},
        {"two Hosts", "GET /health HTTP/1.1\r\nHost: {HOST}\r\nHost: evil.example\r\n\r\n",
         "403 Forbidden", failureBody("Forbidden")},
        {"localhost Host",
         "GET /health HTTP/1.1\r\nHost: LocalHost:" + std::to_string(port_) + "\r\n\r\n", "200 OK",
         healthBody},
        {"IPv6 loopback Host",
         "GET /health HTTP/1.1\r\nHost: [::1]:" + std::to_string(port_) + "\r\n\r\n", "200 OK",
         healthBody},
    };
    for (const auto& c : cases) {
        const auto answer = ask(c.request);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(VaultRequestBrokerTest, QueuesATrimmedPendingRequestWithDefaults) {
    struct Case {
        std::string body;
        std::string title;
        std::string requester;
        std::string reason;
    };
    // Blank and null count like absent: in the second row both requester and reason get their
    // defaults. Unknown members such as "extra" are ignored. Blanks and line ends around a value
    // are cut off.
    const std::vector<Case> cases{
        {R"({"itemTitle":"  Stripe live key \n"})", "Stripe live key", "Codex",
         "Needed by an AI coding assistant."},
        {R"({"itemTitle":"AWS","requester":"   ","reason":null})", "AWS", "Codex",
         "Needed by an AI coding assistant."},
        {R"({"itemTitle":"npm","requester":" Claude ","reason":" publish ","extra":1})", "npm",
         "Claude", "publish"},
    };
    for (const auto& c : cases) {
        const auto before = time::LocalDate::now();
        const auto answer = askForSecret(c.body);
        EXPECT_EQ(answer.status, "202 Accepted") << c.body;
        EXPECT_EQ(answer.body, queuedBody);
        const auto list = queued();
        ASSERT_FALSE(list.empty());
        const auto& newest = list.front();
        EXPECT_EQ(newest.itemTitle, c.title);
        EXPECT_EQ(newest.requester, c.requester);
        EXPECT_EQ(newest.reason, c.reason);
        EXPECT_EQ(newest.status, VaultAccessRequestStatus::pending);
        EXPECT_GE(newest.createdAt, before);
        EXPECT_FALSE(newest.resolvedAt.has_value());
    }
    EXPECT_EQ(queued().size(), cases.size());
}

TEST_F(VaultRequestBrokerTest, ADuplicateOfAPendingRequestIsAnsweredButNotQueuedAgain) {
    const std::string request = R"({"itemTitle":"Stripe","requester":"Codex","reason":"deploy"})";
    EXPECT_EQ(askForSecret(request).status, "202 Accepted");
    EXPECT_EQ(askForSecret(request).status, "202 Accepted");
    // Differs in letter case and outer blanks only, which still makes it the same request: three
    // answers of 202, one entry.
    EXPECT_EQ(
        askForSecret(R"({"itemTitle":" STRIPE ","requester":"codex","reason":"DEPLOY"})").status,
        "202 Accepted");
    ASSERT_EQ(queued().size(), 1u);

    EXPECT_EQ(askForSecret(R"({"itemTitle":"Stripe","requester":"Codex","reason":"tests"})").status,
              "202 Accepted");
    ASSERT_EQ(queued().size(), 2u);

    // Once the first is decided, the same request waits for the user again.
    const auto first = queued().back();
    VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& list) {
            for (auto& entry : list) {
                if (entry.id == first.id) {
                    entry.status = VaultAccessRequestStatus::denied;
                    entry.resolvedAt = time::LocalDate::now();
                }
            }
            return true;
        },
        queueFile_);
    EXPECT_EQ(askForSecret(request).status, "202 Accepted");
    const auto list = queued();
    // Newest first: the new "deploy", then "tests", then the denied "deploy". A decided entry no
    // longer counts as a duplicate.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front().reason, "deploy");
    EXPECT_EQ(list.front().status, VaultAccessRequestStatus::pending);
    EXPECT_EQ(list.back().status, VaultAccessRequestStatus::denied);
}

TEST_F(VaultRequestBrokerTest, AQueueThatCannotBeWrittenAnswers500) {
    // Makes "blocked" a file, so no folder and no queue file can be created under it. That holds
    // for root too, whom missing write permission would not stop.
    root_.write("blocked");
    VaultRequestBrokerOptions options;
    options.queueFile = root_.path() / "blocked" / "vault-access-requests.json";
    startBroker(options);

    const auto answer = askForSecret(R"({"itemTitle":"Stripe"})");
    EXPECT_EQ(answer.status, "500 Internal Server Error");
    EXPECT_EQ(answer.body, failureBody("Request could not be queued"));
}

TEST_F(VaultRequestBrokerTest, ARequestLongerThanOneReadIsJudgedOnThatReadOnly) {
    // The body is 32 + 70000 + 2 = 70034 bytes. The broker judges the cut-off JSON of its one
    // read, which does not parse, and so reports a missing title although the title stands at the
    // front.
    const std::string body =
        R"({"itemTitle":"Stripe","reason":")" + std::string(70000, 'r') + "\"}";
    const auto answer = askForSecret(body);
    EXPECT_EQ(answer.status, "400 Bad Request");
    EXPECT_EQ(answer.body, failureBody("Missing itemTitle"));
    EXPECT_TRUE(queued().empty());
}

TEST_F(VaultRequestBrokerTest, AConnectionClosedWithoutARequestGetsNotFoundOrNothing) {
    {
        // Half-closed: the answer can still be written.
        const auto socket = connectTo(port_);
        ASSERT_TRUE(socket);
        // Ends the sending direction alone: the broker reads an end of input, judges an empty
        // request and can still write back.
        ASSERT_EQ(::shutdown(socket.get(), SHUT_WR), 0);
        const auto answer = parseAnswer(receiveAll(socket.get()));
        EXPECT_EQ(answer.status, "404 Not Found");
        EXPECT_EQ(answer.body, failureBody("Unknown endpoint"));
    }
    // Closed at once: nothing to answer, and the broker serves the next client.
    connectTo(port_).reset();
    EXPECT_EQ(ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n").status, "200 OK");
}

TEST_F(VaultRequestBrokerTest, ASilentConnectionDoesNotHoldUpTheNextClient) {
    VaultRequestBrokerOptions options;
    options.readTimeout = 60s; // far longer than the client waits for its answer
    startBroker(options);

    // This client sends nothing. A broker that served one connection after the other would sit on
    // it for 60 seconds, and the next client would give up after its 10.
    const auto silent = connectTo(port_);
    ASSERT_TRUE(silent);
    EXPECT_EQ(ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n").status, "200 OK");
    EXPECT_EQ(askForSecret(R"({"itemTitle":"Stripe"})").status, "202 Accepted");
    EXPECT_FALSE(readableWithin(silent.get(), 0ms));
}

TEST_F(VaultRequestBrokerTest, ASilentConnectionIsClosedWithoutAnAnswerAfterTheReadTimeout) {
    VaultRequestBrokerOptions options;
    options.readTimeout = 200ms;
    startBroker(options);

    const auto silent = connectTo(port_);
    ASSERT_TRUE(silent);
    EXPECT_EQ(receiveAll(silent.get()), "");
}

TEST_F(VaultRequestBrokerTest, ConnectionsBeyondTheBoundWaitUntilOneEnds) {
    VaultRequestBrokerOptions options;
    options.readTimeout = 60s;
    options.maxConnections = 2;
    startBroker(options);

    // holdPlace() rather than a bare connect: the kernel completes connects on its own, so it
    // takes the interim answer to prove that the broker has accepted the connection.
    auto first = holdPlace();
    const auto second = holdPlace();
    ASSERT_TRUE(first && second);
    // The connect succeeds although both places are taken, and the request waits in the kernel
    // until the broker comes to it. The 500 ms of silence show the wait; closing `first` ends it.
    const auto third = connectTo(port_);
    ASSERT_TRUE(third);
    sendAll(third.get(), withHost("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n"));
    EXPECT_FALSE(readableWithin(third.get(), 500ms));

    first.reset();
    const auto answer = parseAnswer(receiveAll(third.get()));
    EXPECT_EQ(answer.status, "200 OK");
}

// The refusals, with each way of identifying the peer.
class VaultRequestBrokerPeerTest : public VaultRequestBrokerTest,
                                   public ::testing::WithParamInterface<PeerLookupMethod> {
protected:
    // Does not call the base SetUp(), so no broker runs until the test starts one with its own
    // options. Skipping here keeps the test body from running.
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "connecting as another user needs root";
        }
    }

    void startBrokerWithOnePlace() {
        VaultRequestBrokerOptions options;
        options.readTimeout = 60s; // a refusal that waited for the read would outlast every client
        options.maxConnections = 1;
        options.maxWaiting = 0; // a connection beyond the one place waits unaccepted
        options.peerLookup = GetParam();
        startBroker(options);
    }
};

// googletest appends this to the test's name, where letters and digits are allowed but blanks and
// dashes are not.
std::string lookupName(const ::testing::TestParamInfo<PeerLookupMethod>& tested) {
    return tested.param == PeerLookupMethod::socketDiagnostics ? "SocketDiagnostics"
                                                               : "SocketTable";
}

INSTANTIATE_TEST_SUITE_P(VaultRequestBroker, VaultRequestBrokerPeerTest,
                         ::testing::Values(PeerLookupMethod::socketDiagnostics,
                                           PeerLookupMethod::socketTable),
                         lookupName);

// Refused with a reset, unread and unanswered: another user's process is told nothing.
TEST_P(VaultRequestBrokerPeerTest, AnotherUsersConnectionIsRefusedAtOnceAndHoldsNoPlace) {
    startBrokerWithOnePlace();
    {
        ClientOfAnotherUser other(port_,
                                  withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n\r\n"
                                           R"({"itemTitle":"Stripe"})"));
        // connected() must come first, both to take the "+" off the pipe and to show that an empty
        // answer is the broker's doing rather than a failed connect.
        ASSERT_TRUE(other.connected());
        EXPECT_EQ(other.received(), "");
    }
    {
        // Silent, and connected before this user's client: it must not take the one place.
        ClientOfAnotherUser silent(port_, "");
        ASSERT_TRUE(silent.connected());
        EXPECT_EQ(ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n").status, "200 OK");
        EXPECT_EQ(silent.received(), "");
    }
    EXPECT_TRUE(queued().empty());
}

// A client that connects and closes before its connection is accepted leaves only a record
// without an owner behind (it reads uid 0); as root the broker must not take it for its own.
TEST_P(VaultRequestBrokerPeerTest, ARequestOfAnotherUserThatClosedBeforeItWasAcceptedIsNotQueued) {
    startBrokerWithOnePlace();
    const auto request = withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n\r\n"
                                  R"({"itemTitle":"Stripe"})");
    int sent = 0;
    for (int round = 0; round < 30; ++round) {
        // A connection of this user takes the one place, so the next waits unaccepted.
        auto holder = holdPlace();
        ASSERT_TRUE(holder);
        // Counts the rounds whose request went out; with none, the empty queue at the end would
        // prove nothing.
        sent += sendAndCloseAsAnotherUser(port_, request) ? 1 : 0;
        // Frees the place, so the broker comes to the connection left behind. The next round's
        // holdPlace() waits behind it in the accept queue, so the rounds do not pile up.
        holder.reset();
    }
    // An accepting thread that was already waiting for the listener may take one at once.
    EXPECT_GT(sent, 0);
    // Answered after every connection before it was taken.
    EXPECT_EQ(ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n").status, "200 OK");
    EXPECT_TRUE(queued().empty()) << queued().size() << " queued";
}

// While another user opens connections as fast as it can, this user's requests are answered.
// The bound here only tells a starved broker (no answer while the flood lasts) from a serving
// one; the latency itself is measured by bench/run-broker-bench.
TEST_F(VaultRequestBrokerTest, AFloodOfAnotherUserDoesNotStarveThisUsersRequests) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "connecting as another user needs root";
    }
    qm::testing::LoopbackFlood flood(port_, 4);
    const auto started = std::chrono::steady_clock::now();
    // Measuring starts once 100 connections are counted, with 10 seconds as the limit, so the
    // requests below meet a flood that is already running.
    while (flood.connections() < 100 && std::chrono::steady_clock::now() - started < 10s) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(flood.connections(), 100u) << "the flood did not start";
    for (int request = 0; request < 20; ++request) {
        const auto sent = std::chrono::steady_clock::now();
        const auto answer = ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n");
        EXPECT_EQ(answer.status, "200 OK");
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s) << "request " << request;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(askForSecret(R"({"itemTitle":"Stripe"})").status, "202 Accepted");
    // A total above 1000, far beyond the 100 of the start, shows that the flood went on during the
    // requests.
    EXPECT_GT(flood.stop(), 1000u);
    EXPECT_EQ(queued().size(), 1u);
}

// The head, and the body Content-Length announces, may arrive in several reads.
TEST_F(VaultRequestBrokerTest, ARequestArrivingInSeveralReadsIsReadWhole) {
    const std::string body = R"({"itemTitle":"Stripe","reason":"split"})";
    // Ends after the last header line, without the blank line; each case adds that "\r\n" where it
    // wants it.
    const auto head = withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> writes;
    };
    // The body has 39 bytes, so the last row sends 5, 9 and 25 of them; the broker must gather
    // them up to the announced length.
    const std::vector<Case> cases{
        {"body in a later write", {head + "\r\n", body}},
        {"head cut inside a line", {head.substr(0, 30), head.substr(30) + "\r\n" + body}},
        {"body in three pieces",
         {head + "\r\n" + body.substr(0, 5), body.substr(5, 9), body.substr(14)}},
    };
    for (const auto& c : cases) {
        const auto socket = connectTo(port_);
        ASSERT_TRUE(socket);
        for (std::size_t index = 0; index < c.writes.size(); ++index) {
            sendAll(socket.get(), c.writes[index]);
            // After the last write the answer is due, so silence is checked between writes. The 50
            // ms wait also keeps the kernel from handing over two writes in one read.
            if (index + 1 < c.writes.size()) {
                // Not answered on a part: the broker waits for the rest.
                EXPECT_FALSE(readableWithin(socket.get(), 50ms)) << c.name;
            }
        }
        const auto answer = parseAnswer(receiveAll(socket.get()));
        EXPECT_EQ(answer.status, "202 Accepted") << c.name;
    }
    EXPECT_EQ(queued().size(), 1u); // the same request each time
}

TEST_F(VaultRequestBrokerTest, AClientThatExpectsContinueIsToldToSendItsBody) {
    const std::string body = R"({"itemTitle":"Stripe"})";
    const auto socket = connectTo(port_);
    ASSERT_TRUE(socket);
    sendAll(socket.get(), withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n"
                                   "Expect: 100-continue\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n"));
    ASSERT_TRUE(readableWithin(socket.get(), 5s));
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string received(interim.size(), '\0');
    // Takes exactly the interim answer off the socket; a byte more would be missing from the final
    // answer, whose head parseAnswer() checks from its first character.
    ASSERT_EQ(::recv(socket.get(), received.data(), received.size(), MSG_WAITALL),
              static_cast<ssize_t>(interim.size()));
    EXPECT_EQ(received, interim);
    sendAll(socket.get(), body);
    EXPECT_EQ(parseAnswer(receiveAll(socket.get())).status, "202 Accepted");
    EXPECT_EQ(queued().size(), 1u);
}

// Without a whole request by the read timeout, or with the request's end, the broker answers
// what arrived; a request without Content-Length is judged on its head's read.
TEST_F(VaultRequestBrokerTest, AnUnfinishedRequestIsJudgedOnWhatArrived) {
    VaultRequestBrokerOptions options;
    options.readTimeout = 300ms;
    startBroker(options);
    {
        // Content-Length promises more than ever comes.
        const auto socket = connectTo(port_);
        // 12 of 100 bytes arrive. After the 300 ms the broker judges the fragment {"itemTitle",
        // which is no JSON.
        sendAll(socket.get(), withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n"
                                       "Content-Length: 100\r\n\r\n{\"itemTitle\""));
        const auto answer = parseAnswer(receiveAll(socket.get()));
        EXPECT_EQ(answer.status, "400 Bad Request");
        EXPECT_EQ(answer.body, failureBody("Missing itemTitle"));
    }
    {
        // No blank line, and the client says it is done.
        const auto socket = connectTo(port_);
        sendAll(socket.get(), withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n"));
        // The end of input spares the wait for the timeout. Without the blank line there is no
        // body to look at, so the error is "Missing body"; an empty body after a blank line gives
        // "Missing itemTitle", as below.
        ASSERT_EQ(::shutdown(socket.get(), SHUT_WR), 0);
        const auto answer = parseAnswer(receiveAll(socket.get()));
        EXPECT_EQ(answer.body, failureBody("Missing body"));
    }
    {
        // No Content-Length: the body is what came with the head.
        const auto socket = connectTo(port_);
        sendAll(socket.get(), withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n\r\n"));
        const auto answer = parseAnswer(receiveAll(socket.get()));
        EXPECT_EQ(answer.body, failureBody("Missing itemTitle"));
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(VaultRequestBrokerTest, StartsOnceAndReportsATakenPort) {
    broker_->start(); // already listening: nothing happens
    EXPECT_EQ(broker_->listeningPort(), port_);

    VaultRequestBrokerOptions options;
    options.port = port_;
    options.queueFile = queueFile_;
    // Made directly, because startBroker() would force port 0 and destroy the first broker.
    VaultRequestBroker second(options);
    ::testing::internal::CaptureStdout();
    // A taken port is no exception: start() prints the reason and returns, and listeningPort()
    // stays empty.
    second.start();
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Vault request broker unavailable: Address already in use\n");
    EXPECT_FALSE(second.listeningPort().has_value());
    // The first broker keeps the port to itself.
    EXPECT_EQ(ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n").status, "200 OK");
}

TEST_F(VaultRequestBrokerTest, ListensOnTheLoopbackAddressOnly) {
    std::optional<std::uint32_t> other;
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(::getifaddrs(&interfaces), 0);
    for (auto* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            const auto address =
                reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
            if ((ntohl(address) >> 24) != 127) {
                other = address;
                break;
            }
        }
    }
    ::freeifaddrs(interfaces);
    if (!other) {
        GTEST_SKIP() << "no address besides loopback";
    }
    // The machine's own address reaches a listener bound to all interfaces but not one bound to
    // loopback. ECONNREFUSED tells "nobody listens there" from an address that cannot be reached.
    EXPECT_FALSE(connectTo(port_, *other));
    EXPECT_EQ(errno, ECONNREFUSED);
}

// A dual-stack IPv6 client connecting to 127.0.0.1 (Java's and .NET's default) arrives at the
// IPv4 listener from ::ffff:127.0.0.1; with either way of identifying peers it is this user's.
TEST_F(VaultRequestBrokerTest, AnIpv6ClientOnTheMappedLoopbackAddressIsServed) {
    for (const auto method : {PeerLookupMethod::socketDiagnostics, PeerLookupMethod::socketTable}) {
        SCOPED_TRACE(method == PeerLookupMethod::socketDiagnostics ? "sock_diag" : "table");
        VaultRequestBrokerOptions options;
        options.peerLookup = method;
        startBroker(options);
        const auto ask = [&](const std::string& request) {
            files::UniqueDescriptor socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const int off = 0;
            EXPECT_EQ(::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
            sockaddr_in6 target{};
            target.sin6_family = AF_INET6;
            target.sin6_port = htons(port_);
            EXPECT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &target.sin6_addr), 1);
            EXPECT_EQ(
                ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target),
                0);
            const timeval limit{10, 0};
            ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            sendAll(socket.get(), withHost(request));
            return parseAnswer(receiveAll(socket.get()));
        };
        EXPECT_EQ(ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n").body, healthBody);
        const std::string body = R"({"itemTitle":"Stripe"})";
        EXPECT_EQ(ask("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body)
                      .status,
                  "202 Accepted");
    }
    EXPECT_EQ(queued().size(), 1u);
}

// A client that sends a large body in one blocking write and reads only afterwards (Python's
// sendall) must read its answer, not a reset: the broker reads the rest away after answering.
TEST_F(VaultRequestBrokerTest, AClientStillSendingARequestOverTheBoundReadsItsAnswer) {
    const std::string body =
        R"({"itemTitle":"Stripe","reason":")" + std::string(8 * 1024 * 1024, 'r') + "\"}";
    const auto socket = connectTo(port_);
    ASSERT_TRUE(socket);
    sendAll(socket.get(), withHost("POST /vault/request HTTP/1.1\r\nHost: {HOST}\r\n"
                                   "Content-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body));
    const auto answer = parseAnswer(receiveAll(socket.get()));
    EXPECT_EQ(answer.status, "400 Bad Request");
    EXPECT_EQ(answer.body, failureBody("Missing itemTitle"));
    EXPECT_TRUE(queued().empty());
}

// Clients of this user that open a connection, send a little now and then and, when the broker
// closes it at its read timeout, open the next at once.
class SlowClients {
public:
    SlowClients(std::uint16_t port, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            threads_.emplace_back([this, port](const std::stop_token& stop) { run(port, stop); });
        }
    }

    std::size_t connections() const { return connections_; }

private:
    void run(std::uint16_t port, const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const auto socket = connectTo(port);
            if (!socket) {
                return;
            }
            ++connections_;
            const std::string_view start = "GET /health HTTP/1.1\r\n";
            if (::send(socket.get(), start.data(), start.size(), MSG_NOSIGNAL) < 0) {
                continue;
            }
            // One more header line every 100 ms until the broker answers or closes.
            while (!stop.stop_requested() && !readableWithin(socket.get(), 100ms)) {
                const std::string_view line = "X-Slow: 1\r\n";
                if (::send(socket.get(), line.data(), line.size(), MSG_NOSIGNAL) < 0) {
                    break;
                }
            }
            char buffer[4096];
            while (!stop.stop_requested() && ::recv(socket.get(), buffer, sizeof buffer, 0) > 0) {
            }
        }
    }

    std::atomic<std::size_t> connections_{0};
    std::vector<std::jthread> threads_; // last: stopped before the counter goes
};

// More slow connections than places: each holds what it takes for at most its read timeout,
// counted from its arrival, so a health check behind all of them is answered within its own.
TEST_F(VaultRequestBrokerTest, ManySlowConnectionsDelayARequestByAtMostTheReadTimeout) {
    constexpr auto readTimeout = 1000ms;
    VaultRequestBrokerOptions options;
    options.readTimeout = readTimeout;
    startBroker(options);
    SlowClients slow(port_, 40);
    // Long enough for every place to be taken and the slow clients to queue behind them.
    std::this_thread::sleep_for(2 * readTimeout);
    ASSERT_GE(slow.connections(), 40u);
    for (int check = 0; check < 3; ++check) {
        const auto sent = std::chrono::steady_clock::now();
        const auto answer = ask("GET /health HTTP/1.1\r\nHost: {HOST}\r\n\r\n");
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(answer.status, "200 OK");
        // The fault this guards against waits for the slow connections ahead in turn: 2.5 s here.
        EXPECT_LT(took, readTimeout + 500ms)
            << "check " << check << ": "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
}

// start() when a thread cannot be created: nothing is left running, listeningPort() answers at
// once, and a later start() serves. Run in a child process under a limit of four threads for a
// user of its own: a user id no process has (as root) or a new user namespace.
TEST(VaultRequestBrokerStart, AThreadThatCannotStartLeavesNothingRunningAndALaterStartWorks) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30); // a start that hangs ends the child
        if (::geteuid() == 0) {
            const uid_t unused = 3'000'000'000U + static_cast<uid_t>(::getpid());
            if (::setgroups(0, nullptr) != 0 || ::setgid(unused) != 0 || ::setuid(unused) != 0) {
                ::_exit(77);
            }
        } else if (::unshare(CLONE_NEWUSER) != 0) {
            ::_exit(77);
        }
        rlimit original{};
        ::getrlimit(RLIMIT_NPROC, &original);
        const rlimit tight{4, original.rlim_max};
        if (::setrlimit(RLIMIT_NPROC, &tight) != 0) {
            ::_exit(77);
        }
        VaultRequestBroker broker(
            {.port = 0, .queueFile = std::filesystem::path("/nonexistent/queue.json")});
        broker.start();
        if (broker.listeningPort()) {
            ::_exit(10); // all threads started: the limit did not hold
        }
        // The threads that did start are gone (they name themselves at once).
        std::this_thread::sleep_for(100ms);
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name.starts_with("qm-vault-")) {
                ::_exit(14);
            }
        }
        ::setrlimit(RLIMIT_NPROC, &original);
        broker.start();
        const auto port = broker.listeningPort();
        if (!port) {
            ::_exit(11);
        }
        const auto socket = connectTo(*port);
        const auto request =
            "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(*port) + "\r\n\r\n";
        if (!socket || ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) {
            ::_exit(12);
        }
        char answer[16] = {};
        if (::recv(socket.get(), answer, sizeof answer - 1, MSG_WAITALL) < 15 ||
            std::string_view(answer).substr(0, 15) != "HTTP/1.1 200 OK") {
            ::_exit(13);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no user of its own for the child (setuid or a user namespace)";
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child hung or crashed: signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the limit did not hold, 11: the later start failed, "
                                         "12/13: the later start did not serve, 14: threads of "
                                         "the failed start still run";
}

} // namespace
} // namespace qm::vault
