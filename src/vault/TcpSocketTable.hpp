#pragma once

// The kernel's text table of IPv4 TCP sockets (/proc/net/tcp): where the netlink socket
// diagnostics are missing, the one other exact record of who holds which connection. Reading it
// walks every socket of the machine, so it costs far more than a netlink question.

#include <cstdint>
#include <optional>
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

// The rows of the table's text; the heading and lines that do not read whole are skipped.
std::vector<TcpTableRow> parseTcpTable(std::string_view text);

// The table as it is now; absent when it cannot be read.
std::optional<std::string> readTcpTable();

} // namespace qm::vault
