/*
 * Wraps the POSIX calls for a loopback TCP listener and its accepted connections, handing each
 * descriptor to a Socket at once so that a later throw still closes it.
 */
#include "support/workspace_server/Socket.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace qm::testing {

void Socket::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the object empty, so a second reset or the destructor cannot close a number the
        // system has since reused.
        fd_ = -1;
    }
}

LoopbackListener listenOnLoopback(std::uint16_t port) {
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    const int yes = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "bind 127.0.0.1:" + std::to_string(port));
    }
    if (::listen(listener.get(), 128) != 0) {
        throw std::system_error(errno, std::generic_category(), "listen");
    }
    // With port 0 the kernel chooses at bind, so the real number has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return {std::move(listener), ntohs(address.sin_port)};
}

Socket acceptWithin(const Socket& listener, int timeoutMs) {
    pollfd entry{listener.get(), POLLIN, 0};
    // A timeout and a failed poll both give the empty Socket.
    if (::poll(&entry, 1, timeoutMs) <= 0) {
        return Socket();
    }
    return Socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

} // namespace qm::testing
