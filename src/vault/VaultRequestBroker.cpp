#include "vault/VaultRequestBroker.hpp"

#include "vault/HttpRequestHead.hpp"
#include "vault/RequestGuard.hpp"
#include "vault/SocketOwner.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace qm::vault {
namespace {

using Clock = std::chrono::steady_clock;

// One receive takes at most this many bytes; they are the whole request.
constexpr std::size_t receiveLimit = 65536;
// Deep enough to hold a few milliseconds of a flood while the broker thread is not running: a
// full queue drops new handshakes, this user's among them, for a second each.
constexpr int listenBacklog = SOMAXCONN;
// New connections taken before the open ones are served again.
constexpr int acceptBatchSize = 16;
constexpr std::string_view continueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";

[[noreturn]] void failSystem(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

files::UniqueDescriptor openListener(std::uint16_t port) {
    files::UniqueDescriptor listener(
        ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener) {
        failSystem("socket");
    }
    // Lets a restarted application bind while old connections linger in TIME_WAIT. Port
    // sharing (SO_REUSEPORT) stays off, so no other process can listen beside us.
    const int on = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        failSystem("setsockopt");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failSystem("bind");
    }
    if (::listen(listener.get(), listenBacklog) != 0) {
        failSystem("listen");
    }
    return listener;
}

std::uint16_t boundPortOf(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failSystem("getsockname");
    }
    return ntohs(address.sin_port);
}

// The response is a few hundred bytes, far below any socket buffer; what cannot be sent at
// once is dropped with the connection.
void sendAnswer(int socket, std::string_view answer) {
    std::size_t sent = 0;
    while (sent < answer.size()) {
        const auto result =
            ::send(socket, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        sent += static_cast<std::size_t>(result);
    }
}

} // namespace

VaultRequestBroker& VaultRequestBroker::shared() {
    static VaultRequestBroker broker;
    return broker;
}

VaultRequestBroker::VaultRequestBroker(VaultRequestBrokerOptions options)
    : options_(std::move(options))
    , receiveBuffer_(receiveLimit) {
    options_.maxConnections = std::max<std::size_t>(options_.maxConnections, 1);
}

VaultRequestBroker::~VaultRequestBroker() {
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
        thread_.join();
    }
}

void VaultRequestBroker::start() {
    const std::scoped_lock lock(startLock_);
    if (listener_) {
        return;
    }
    try {
        files::UniqueDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake) {
            failSystem("eventfd");
        }
        SocketOwnerLookup owners;
        files::UniqueDescriptor listener = openListener(options_.port);
        boundPort_ = boundPortOf(listener.get());
        ownUser_ = ::geteuid();
        owners_.emplace(std::move(owners));
        wake_ = std::move(wake);
        listener_ = std::move(listener);
        thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
    } catch (const std::system_error& error) {
        listener_.reset();
        std::cout << "Vault request broker unavailable: " << error.code().message() << std::endl;
    } catch (const std::exception& error) {
        listener_.reset();
        std::cout << "Vault request broker unavailable: " << error.what() << std::endl;
    }
}

std::optional<std::uint16_t> VaultRequestBroker::listeningPort() const {
    const std::scoped_lock lock(startLock_);
    if (!listener_) {
        return std::nullopt;
    }
    return boundPort_;
}

void VaultRequestBroker::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "qm-vault-broker");
    std::vector<Connection> open;
    std::vector<pollfd> polled;
    while (!stop.stop_requested()) {
        polled.clear();
        polled.push_back({wake_.get(), POLLIN, 0});
        // At the bound the listener is not polled; new clients wait in the backlog.
        const bool accepting = open.size() < options_.maxConnections;
        polled.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
        for (const auto& connection : open) {
            polled.push_back({connection.socket.get(), POLLIN, 0});
        }

        int timeout = -1;
        if (!open.empty()) {
            const auto earliest =
                std::min_element(open.begin(), open.end(), [](const auto& a, const auto& b) {
                    return a.deadline < b.deadline;
                })->deadline;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now());
            timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
                left.count(), 0, std::chrono::milliseconds::rep{60'000}));
        }

        if (::poll(polled.data(), polled.size(), timeout) < 0) {
            if (errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        if (stop.stop_requested()) {
            break;
        }

        const auto now = Clock::now();
        std::vector<Connection> waiting;
        waiting.reserve(open.size());
        for (std::size_t index = 0; index < open.size(); ++index) {
            auto& connection = open[index];
            const bool ready = polled[index + 2].revents != 0;
            if (ready && serve(connection)) {
                continue; // answered; closed as it goes
            }
            if (now >= connection.deadline) {
                // Out of time: what arrived is the request; nothing at all gets no answer.
                if (!connection.received.empty()) {
                    sendAnswer(connection.socket.get(), response(connection.received));
                }
                continue;
            }
            waiting.push_back(std::move(connection));
        }
        open = std::move(waiting);

        if (accepting && (polled[1].revents & POLLIN) != 0) {
            acceptBatch(open);
        }
    }
}

void VaultRequestBroker::acceptBatch(std::vector<Connection>& open) {
    // Refusals count too: a flood of them must not keep the open connections waiting.
    for (int taken = 0; taken < acceptBatchSize && open.size() < options_.maxConnections; ++taken) {
        files::UniqueDescriptor socket(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: give the others a moment instead of spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return;
        }
        // Looked up while the peer's socket surely exists: a peer that is gone is refused.
        const auto owner = owners_->peerOwner(socket.get());
        if (!owner || *owner != ownUser_) {
            refuse(socket.get());
            continue;
        }
        Connection connection{std::move(socket), Clock::now() + options_.readTimeout, {}, false};
        // The request has usually arrived with the connection already.
        if (!serve(connection)) {
            open.push_back(std::move(connection));
        }
    }
}

void VaultRequestBroker::refuse(int socket) {
    // Takes what has already arrived, so that closing does not reset the answer away. One
    // bounded read and one send, whatever the other side does.
    [[maybe_unused]] const auto received =
        ::recv(socket, receiveBuffer_.data(), receiveBuffer_.size(), MSG_DONTWAIT);
    sendAnswer(socket, refusal());
}

bool VaultRequestBroker::serve(Connection& connection) {
    bool ended = false;
    while (connection.received.size() < receiveLimit) {
        const auto received = ::recv(connection.socket.get(), receiveBuffer_.data(),
                                     receiveLimit - connection.received.size(), 0);
        if (received > 0) {
            connection.received.append(receiveBuffer_.data(), static_cast<std::size_t>(received));
            continue;
        }
        if (received < 0 && errno == EINTR) {
            continue;
        }
        // A close or an error ends the request: an empty one counts as an empty request.
        ended = !(received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    if (!ended && connection.received.size() < receiveLimit && waitsForMore(connection)) {
        return false;
    }
    sendAnswer(connection.socket.get(), response(connection.received));
    return true;
}

bool VaultRequestBroker::waitsForMore(Connection& connection) const {
    const auto head = parseRequestHead(connection.received, false);
    if (head.form == RequestHead::Form::incomplete) {
        return true;
    }
    // A malformed head or one that is not let in is answered without its body.
    if (head.form == RequestHead::Form::malformed || !isLocalToolRequest(head, boundPort_) ||
        !head.contentLength || connection.received.size() - head.end >= *head.contentLength) {
        return false;
    }
    if (head.expectsContinue && !connection.continueSent) {
        sendAnswer(connection.socket.get(), continueAnswer);
        connection.continueSent = true;
    }
    return true;
}

} // namespace qm::vault
