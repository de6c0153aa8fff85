#pragma once

// A socket descriptor with its one owner, and a listener on the loopback interface.

#include <cstdint>
#include <utility>

namespace qm::testing {

// Owns one file descriptor; closes it when destroyed or reset.
class Socket {
public:
    explicit Socket(int fd = -1)
        : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int get() const { return fd_; }
    void reset();

private:
    int fd_;
};

struct LoopbackListener {
    Socket socket;
    // The port actually bound, also when 0 was asked for.
    std::uint16_t port = 0;
};

// A TCP listener on 127.0.0.1; port 0 picks a free one. Throws std::system_error.
LoopbackListener listenOnLoopback(std::uint16_t port);

// Waits up to `timeoutMs` for a connection; an invalid Socket when none came.
Socket acceptWithin(const Socket& listener, int timeoutMs);

} // namespace qm::testing
