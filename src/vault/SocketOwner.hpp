#pragma once

// Finds which user owns the other end of a loopback TCP connection, exactly: the kernel is asked
// (sock_diag over netlink) for the connection's two sockets by their addresses. Our end must be
// the very socket we hold (its inode), and the other end a socket some process still holds; a
// peer that has already closed (its end lingering in TIME_WAIT or FIN_WAIT2, whose records read
// uid 0) has no owner to trust. One lookup is two small kernel queries whatever the number of
// sockets on the machine. Where the kernel has no socket diagnostics for TCP, the same exact
// lookup is made in /proc/net/tcp, at the cost of reading the whole table.
// A peer on an IPv6 socket connected to an IPv4-mapped address (::ffff:127.0.0.1: Java's and
// .NET's default dual-stack sockets) is one end of an IPv4 connection like any other, and is
// identified as one: the kernel answers for it in IPv6 form, and lists it in /proc/net/tcp6.

#include "platform/files/UniqueDescriptor.hpp"

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace qm::vault {

// What the kernel reports of one TCP socket.
struct TcpSocketInfo {
    std::uint8_t state = 0; // TCP_ESTABLISHED...
    uid_t uid = 0;
    std::uint32_t inode = 0; // 0 when no process holds the socket any more

    bool operator==(const TcpSocketInfo&) const = default;
};

// True for the other end of a live connection: a state in which the peer's process may still be
// writing or reading (established, or half-closed by the peer), held by a process.
bool isLivePeer(const TcpSocketInfo& peer);

enum class PeerLookupMethod {
    socketDiagnostics, // netlink sock_diag
    socketTable,       // /proc/net/tcp
};

class SocketOwnerLookup {
public:
    // Socket diagnostics where the kernel answers them, else the socket table.
    SocketOwnerLookup();
    // Exactly `method`; throws std::system_error when the kernel has no socket diagnostics.
    explicit SocketOwnerLookup(PeerLookupMethod method);

    PeerLookupMethod method() const { return method_; }

    // The TCP socket of an IPv4 connection whose own end is `local` and other end `remote`
    // (addresses and ports in network order, as in sockaddr_in), an IPv6 socket with the mapped
    // addresses included; absent when there is none.
    std::optional<TcpSocketInfo> find(std::uint32_t localAddress, std::uint16_t localPort,
                                      std::uint32_t remoteAddress, std::uint16_t remotePort);

    // The owner of the other end of a connected IPv4 socket; absent when that end cannot be
    // identified exactly or has no live owner. Not thread-safe: one lookup at a time.
    std::optional<uid_t> peerOwner(int connectedSocket);

private:
    std::optional<TcpSocketInfo> ask(std::uint32_t localAddress, std::uint16_t localPort,
                                     std::uint32_t remoteAddress, std::uint16_t remotePort);
    std::optional<uid_t> peerOwnerInTable(int connectedSocket, std::uint64_t ownInode);

    PeerLookupMethod method_ = PeerLookupMethod::socketTable;
    files::UniqueDescriptor netlink_;
    std::uint32_t sequence_ = 0;
};

} // namespace qm::vault
