#include "support/flood/LoopbackFlood.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::testing {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the counters are shared between processes");

// Only system calls: the parent may run other threads.
[[noreturn]] void flood(std::uint16_t port, const std::string& request, uid_t user,
                        std::atomic<std::uint64_t>& counter) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
        ::_exit(2);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    while (true) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0) {
            continue;
        }
        // A handshake the full listen queue left unanswered is given up after a moment instead
        // of waiting for its retry: the flood never pauses.
        bool connected =
            ::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd wait{socket, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A reset by then came from a listener that took the connection and refused it.
            connected = ::poll(&wait, 1, 5) == 1 &&
                        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                        (error == 0 || error == ECONNRESET);
        }
        if (connected) {
            if (!request.empty()) {
                [[maybe_unused]] const auto sent =
                    ::send(socket, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            counter.fetch_add(1, std::memory_order_relaxed);
        }
        // A reset leaves no TIME_WAIT behind, so the flood never runs out of ports.
        const linger reset{1, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(socket);
    }
}

} // namespace

LoopbackFlood::LoopbackFlood(std::uint16_t port, unsigned processes, std::string request,
                             uid_t user)
    : counterCount_(processes) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>) * processes,
                          PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        throw std::runtime_error("mmap failed");
    }
    counters_ = static_cast<std::atomic<std::uint64_t>*>(shared);
    for (unsigned index = 0; index < processes; ++index) {
        new (&counters_[index]) std::atomic<std::uint64_t>(0);
    }
    for (unsigned index = 0; index < processes; ++index) {
        const pid_t child = ::fork();
        if (child == 0) {
            flood(port, request, user, counters_[index]);
        }
        if (child > 0) {
            children_.push_back(child);
        }
    }
}

LoopbackFlood::~LoopbackFlood() {
    stop();
    ::munmap(counters_, sizeof(std::atomic<std::uint64_t>) * counterCount_);
}

std::uint64_t LoopbackFlood::connections() const {
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < counterCount_; ++index) {
        total += counters_[index].load(std::memory_order_relaxed);
    }
    return total;
}

std::uint64_t LoopbackFlood::stop() {
    // A child may be waiting in connect for a retried handshake: it is killed, not asked.
    for (const pid_t child : children_) {
        ::kill(child, SIGKILL);
    }
    for (const pid_t child : children_) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    children_.clear();
    return connections();
}

} // namespace qm::testing
