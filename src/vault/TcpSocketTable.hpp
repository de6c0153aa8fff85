#pragma once

// The kernel's text tables of TCP sockets (/proc/net/tcp, /proc/net/tcp6): where the netlink
// socket diagnostics are missing, the one other exact record of who holds which connection.
// Reading one walks every socket of the machine, so it costs far more than a netlink question.
// Only IPv4 connections are of interest: an IPv6 socket joins one when it is connected to an
// IPv4-mapped address (::ffff:127.0.0.1, as Java and .NET connect by default), and its row in
// the IPv6 table reads as the IPv4 connection it is; other IPv6 rows are skipped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qm::vault {

struct TcpTableRow {
    // Addresses and ports in network order, as in sockaddr_in.
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = 0;
    std::uint32_t remoteAddress = 0;
    std::uint16_t remotePort = 0;
    std::uint8_t state = 0; // TCP_ESTABLISHED...
    uid_t uid = 0;
    std::uint64_t inode = 0; // 0 when no process holds the socket

    bool operator==(const TcpTableRow&) const = default;
};

enum class TcpTable {
    ipv4, // /proc/net/tcp
    ipv6, // /proc/net/tcp6
};

// The rows of either table's text; the heading, lines that do not read whole and IPv6 rows of
// addresses that are not IPv4-mapped are skipped.
std::vector<TcpTableRow> parseTcpTable(std::string_view text);

// Whether the four words of an IPv6 address (in network order) are an IPv4-mapped address
// (::ffff:a.b.c.d), whose last word is then the IPv4 address.
bool isIpv4Mapped(std::span<const std::uint32_t, 4> words);

// The table as it is now; absent when it cannot be read.
std::optional<std::string> readTcpTable(TcpTable table);

} // namespace qm::vault
