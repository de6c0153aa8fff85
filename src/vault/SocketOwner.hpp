#pragma once

// Finds which user owns the other end of a loopback TCP connection, from the kernel's table of
// IPv4 TCP sockets (/proc/net/tcp). The peer's socket is the row whose local address is our
// peer address and whose remote address is our own address.

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace qm::vault {

// An IPv4 endpoint as the table prints it: the address as the 32-bit value of its network-order
// bytes (sockaddr_in::sin_addr.s_addr), the port in host order.
struct TcpEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    bool operator==(const TcpEndpoint&) const = default;
};

struct TcpSocketRow {
    TcpEndpoint local;
    TcpEndpoint remote;
    uid_t uid = 0;

    bool operator==(const TcpSocketRow&) const = default;
};

// One row of the table ("  0: 0100007F:223D 0100007F:9C40 01 ... 1000 0 12345 ..."); the
// heading and malformed rows are absent.
std::optional<TcpSocketRow> parseTcpSocketRow(std::string_view line);

// The owner of the socket whose local end is `local` and remote end is `remote`.
std::optional<uid_t> findTcpSocketOwner(std::string_view table, TcpEndpoint local,
                                        TcpEndpoint remote);

// The owner of the peer's socket of a connected IPv4 socket; absent when it cannot be found
// (the table is unreadable, or the peer has already closed its end).
std::optional<uid_t> peerOwner(int connectedSocket);

} // namespace qm::vault
