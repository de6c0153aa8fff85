#include "vault/VaultRequestBroker.hpp"

#include "vault/HttpRequestHead.hpp"
#include "vault/RequestGuard.hpp"
#include "vault/SocketOwner.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace qm::vault {
namespace {

using Clock = std::chrono::steady_clock;

// One receive takes at most this many bytes; they are the whole request.
constexpr std::size_t receiveLimit = 65536;
// Deep enough to hold a flood's burst while the accepting thread is not running: a full queue
// drops new handshakes, this user's among them, for a second each.
constexpr int listenBacklog = SOMAXCONN;
// Taking a connection and closing it again costs the kernel about 9 microseconds, a flooding
// process's connection about four times that; on a busy machine each thread drains only its
// share of the processors, so one falls behind four flooding processes, and eight keep ahead of
// eight (bench/run-broker-bench). Waiting threads cost nothing: a connection wakes one.
constexpr int acceptingThreads = 8;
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

// What one accepting thread waits for: the listener, shared with the others so that each new
// connection wakes only one of them, and the broker's stop.
files::UniqueDescriptor acceptorEvents(int listener, int stopping) {
    files::UniqueDescriptor events(::epoll_create1(EPOLL_CLOEXEC));
    if (!events) {
        failSystem("epoll_create1");
    }
    epoll_event listening{};
    listening.events = EPOLLIN | EPOLLEXCLUSIVE;
    listening.data.fd = listener;
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.fd = stopping;
    if (::epoll_ctl(events.get(), EPOLL_CTL_ADD, listener, &listening) != 0 ||
        ::epoll_ctl(events.get(), EPOLL_CTL_ADD, stopping, &stop) != 0) {
        failSystem("epoll_ctl");
    }
    return events;
}

// False when the bytes are a whole request: its head has ended, and so has the body its
// Content-Length announces. A request over the bound, or answered on its head alone (malformed,
// or not let in), may still be coming.
bool mayStillSend(std::string_view received) {
    if (received.size() >= receiveLimit) {
        return true;
    }
    const auto head = parseRequestHead(received, false);
    return head.form != RequestHead::Form::complete ||
           (head.contentLength && received.size() - head.end < *head.contentLength);
}

void wake(int eventDescriptor) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(eventDescriptor, &one, sizeof one);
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
    stopThreads(thread_, acceptors_);
}

void VaultRequestBroker::stopThreads(std::jthread& serial, std::vector<std::jthread>& acceptors) {
    for (auto& acceptor : acceptors) {
        acceptor.request_stop();
    }
    serial.request_stop();
    if (stopping_) {
        wake(stopping_.get());
    }
    if (wake_) {
        wake(wake_.get());
    }
    acceptors.clear(); // joins them before the serial thread, which they hand to
    if (serial.joinable()) {
        serial.join();
    }
}

void VaultRequestBroker::start() {
    const std::scoped_lock lock(startLock_);
    if (listener_) {
        return;
    }
    // The threads start into these and are kept only once all of them run; a thread that
    // cannot be started (a process limit, no memory for its stack) stops the ones before it.
    std::jthread serial;
    std::vector<std::jthread> acceptors;
    try {
        files::UniqueDescriptor wakeSerial(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        files::UniqueDescriptor stopping(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wakeSerial || !stopping) {
            failSystem("eventfd");
        }
        files::UniqueDescriptor listener = openListener(options_.port);
        std::vector<Acceptor> acceptorStates;
        for (int index = 0; index < acceptingThreads; ++index) {
            acceptorStates.push_back({options_.peerLookup ? SocketOwnerLookup(*options_.peerLookup)
                                                          : SocketOwnerLookup(),
                                      acceptorEvents(listener.get(), stopping.get())});
        }
        boundPort_ = boundPortOf(listener.get());
        ownUser_ = ::geteuid();
        acceptorStates_ = std::move(acceptorStates);
        wake_ = std::move(wakeSerial);
        stopping_ = std::move(stopping);
        listener_ = std::move(listener);
        serial = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
        acceptors.reserve(acceptorStates_.size());
        for (auto& acceptor : acceptorStates_) {
            acceptors.emplace_back([this, &acceptor](std::stop_token stop) {
                acceptConnections(std::move(stop), acceptor);
            });
        }
        thread_ = std::move(serial);
        acceptors_ = std::move(acceptors);
        return;
    } catch (const std::system_error& error) {
        std::cout << "Vault request broker unavailable: " << error.code().message() << std::endl;
    } catch (const std::exception& error) {
        std::cout << "Vault request broker unavailable: " << error.what() << std::endl;
    }
    stopThreads(serial, acceptors);
    // Connections the stopped threads took are closed with them.
    handed_.clear();
    held_ = 0;
    acceptorStates_.clear();
    listener_.reset();
    wake_.reset();
    stopping_.reset();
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
            const bool ready = polled[index + 1].revents != 0;
            if (ready && serve(connection)) {
                release();
                continue; // answered; closed as it goes
            }
            if (now >= connection.deadline) {
                expire(connection);
                release();
                continue;
            }
            waiting.push_back(std::move(connection));
        }
        open = std::move(waiting);

        if ((polled[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wake_.get(), &count, sizeof count);
        }
        takeHanded(open);
    }
}

void VaultRequestBroker::takeHanded(std::vector<Connection>& open) {
    while (true) {
        Handed next;
        {
            const std::scoped_lock lock(handLock_);
            if (handed_.empty()) {
                return;
            }
            // One whose time ran out while it waited needs no place: it is served once and ends.
            const auto deadline = handed_.front().accepted + options_.readTimeout;
            if (open.size() >= options_.maxConnections && Clock::now() < deadline) {
                return;
            }
            next = std::move(handed_.front());
            handed_.pop_front();
        }
        Connection connection{
            std::move(next.socket), next.accepted + options_.readTimeout, {}, false, false};
        // The request has usually arrived with the connection already.
        if (serve(connection)) {
            release();
            continue;
        }
        if (Clock::now() >= connection.deadline) {
            expire(connection);
            release();
            continue;
        }
        open.push_back(std::move(connection));
    }
}

void VaultRequestBroker::release() {
    {
        const std::scoped_lock lock(handLock_);
        --held_;
    }
    released_.notify_all();
}

void VaultRequestBroker::expire(Connection& connection) const {
    if (!connection.draining && !connection.received.empty()) {
        sendAnswer(connection.socket.get(), response(connection.received));
    }
}

void VaultRequestBroker::acceptConnections(std::stop_token stop, Acceptor& acceptor) {
    ::pthread_setname_np(::pthread_self(), "qm-vault-accept");
    while (!stop.stop_requested()) {
        {
            // At the bound the listener is not polled; new clients wait in the backlog.
            std::unique_lock lock(handLock_);
            if (!released_.wait(lock, stop, [this] {
                    return held_ < options_.maxConnections + options_.maxWaiting;
                })) {
                return;
            }
        }
        std::array<epoll_event, 2> ready{};
        const int count =
            ::epoll_wait(acceptor.events.get(), ready.data(), static_cast<int>(ready.size()), -1);
        if (count < 0) {
            if (errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        for (int index = 0; index < count; ++index) {
            if (ready[static_cast<std::size_t>(index)].data.fd == stopping_.get()) {
                return;
            }
        }
        if (!acceptWaiting(stop, acceptor.owners)) {
            return;
        }
    }
}

bool VaultRequestBroker::acceptWaiting(const std::stop_token& stop, SocketOwnerLookup& owners) {
    while (!stop.stop_requested()) {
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
            return true;
        }
        const auto accepted = Clock::now();
        // Looked up while the peer's socket surely exists: a peer that is gone is refused.
        const auto owner = owners.peerOwner(socket.get());
        if (!owner || *owner != ownUser_) {
            // Refused with a reset: no read, no answer, and nothing left in TIME_WAIT.
            const linger reset{1, 0};
            ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            continue;
        }
        bool full = false;
        {
            const std::scoped_lock lock(handLock_);
            handed_.push_back({std::move(socket), accepted});
            full = ++held_ >= options_.maxConnections + options_.maxWaiting;
        }
        wake(wake_.get());
        if (full) {
            return true;
        }
    }
    return false;
}

bool VaultRequestBroker::serve(Connection& connection) {
    if (connection.draining) {
        return drain(connection);
    }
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
    if (ended || !mayStillSend(connection.received)) {
        return true;
    }
    // Closed with bytes unread, the connection would be reset, and a client still sending
    // would lose the answer with it.
    ::shutdown(connection.socket.get(), SHUT_WR);
    connection.draining = true;
    return drain(connection);
}

bool VaultRequestBroker::drain(Connection& connection) {
    while (true) {
        const auto received =
            ::recv(connection.socket.get(), receiveBuffer_.data(), receiveBuffer_.size(), 0);
        if (received > 0) {
            continue;
        }
        if (received < 0 && errno == EINTR) {
            continue;
        }
        return !(received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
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
