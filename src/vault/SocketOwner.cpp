#include "vault/SocketOwner.hpp"

#include "vault/TcpSocketTable.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>

namespace qm::vault {
namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

DiagRequest diagRequest(std::uint16_t flags, std::uint32_t sequence) {
    DiagRequest message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = flags;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return message;
}

bool sendToKernel(int netlink, const DiagRequest& message) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    while (::sendto(netlink, &message, sizeof message, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The netlink socket, when the kernel answers socket diagnostics for IPv4 TCP. It is asked to
// list the sockets of no state: the answer is at once an empty list, or an error when the
// diagnostics (inet_diag, tcp_diag) are missing.
files::UniqueDescriptor openSocketDiagnostics() {
    files::UniqueDescriptor netlink(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink) {
        return {};
    }
    auto probe = diagRequest(NLM_F_REQUEST | NLM_F_DUMP, 1);
    probe.request.idiag_states = 0;
    pollfd answered{netlink.get(), POLLIN, 0};
    std::array<char, 8192> buffer{};
    if (!sendToKernel(netlink.get(), probe) || ::poll(&answered, 1, 1000) != 1) {
        return {};
    }
    const auto received = ::recv(netlink.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received < static_cast<ssize_t>(sizeof(nlmsghdr))) {
        return {};
    }
    nlmsghdr header{};
    std::memcpy(&header, buffer.data(), sizeof header);
    if (header.nlmsg_type == NLMSG_ERROR &&
        static_cast<std::size_t>(received) >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        nlmsgerr error{};
        std::memcpy(&error, buffer.data() + NLMSG_HDRLEN, sizeof error);
        if (error.error != 0) {
            return {}; // EOPNOTSUPP, ENOENT: no diagnostics for the family
        }
    }
    return netlink;
}

// The address of a socket diagnostics answer as an IPv4 address: an IPv4 socket's own, or the
// IPv4-mapped address of an IPv6 socket (::ffff:a.b.c.d), which is then one end of the same
// IPv4 connection. Absent for any other IPv6 address.
std::optional<std::uint32_t> ipv4Of(std::uint8_t family, const std::uint32_t (&address)[4]) {
    if (family == AF_INET) {
        return address[0];
    }
    if (family == AF_INET6 && isIpv4Mapped(address)) {
        return address[3];
    }
    return std::nullopt;
}

template <class Matches>
std::optional<TcpTableRow> findRow(TcpTable table, Matches&& matches) {
    const auto text = readTcpTable(table);
    if (!text) {
        return std::nullopt;
    }
    for (const auto& row : parseTcpTable(*text)) {
        if (matches(row)) {
            return row;
        }
    }
    return std::nullopt;
}

// A row of either table: an IPv6 socket connected to an IPv4-mapped address is listed in the
// IPv6 table only.
template <class Matches>
std::optional<TcpTableRow> findRowOfEither(Matches&& matches) {
    if (auto row = findRow(TcpTable::ipv4, matches)) {
        return row;
    }
    return findRow(TcpTable::ipv6, matches);
}

} // namespace

bool isLivePeer(const TcpSocketInfo& peer) {
    const bool openState =
        peer.state == TCP_ESTABLISHED || peer.state == TCP_FIN_WAIT1 || peer.state == TCP_FIN_WAIT2;
    return openState && peer.inode != 0;
}

SocketOwnerLookup::SocketOwnerLookup()
    : netlink_(openSocketDiagnostics()) {
    method_ = netlink_ ? PeerLookupMethod::socketDiagnostics : PeerLookupMethod::socketTable;
}

SocketOwnerLookup::SocketOwnerLookup(PeerLookupMethod method)
    : method_(method) {
    if (method_ == PeerLookupMethod::socketDiagnostics) {
        netlink_ = openSocketDiagnostics();
        if (!netlink_) {
            throw std::system_error(errno != 0 ? errno : EOPNOTSUPP, std::generic_category(),
                                    "socket diagnostics");
        }
    }
}

std::optional<TcpSocketInfo> SocketOwnerLookup::find(std::uint32_t localAddress,
                                                     std::uint16_t localPort,
                                                     std::uint32_t remoteAddress,
                                                     std::uint16_t remotePort) {
    if (method_ == PeerLookupMethod::socketDiagnostics) {
        return ask(localAddress, localPort, remoteAddress, remotePort);
    }
    const auto row = findRowOfEither([&](const TcpTableRow& candidate) {
        return candidate.localAddress == localAddress && candidate.localPort == localPort &&
               candidate.remoteAddress == remoteAddress && candidate.remotePort == remotePort;
    });
    if (!row) {
        return std::nullopt;
    }
    return TcpSocketInfo{row->state, row->uid, static_cast<std::uint32_t>(row->inode)};
}

std::optional<TcpSocketInfo> SocketOwnerLookup::ask(std::uint32_t localAddress,
                                                    std::uint16_t localPort,
                                                    std::uint32_t remoteAddress,
                                                    std::uint16_t remotePort) {
    // One socket, looked up by its addresses.
    auto message = diagRequest(NLM_F_REQUEST, ++sequence_);
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = localPort;
    message.request.id.idiag_dport = remotePort;
    message.request.id.idiag_src[0] = localAddress;
    message.request.id.idiag_dst[0] = remoteAddress;
    if (!sendToKernel(netlink_.get(), message)) {
        return std::nullopt;
    }
    // The kernel answers within the send: the reply is already waiting, so no read blocks.
    std::array<char, 8192> buffer{};
    while (true) {
        const auto received = ::recv(netlink_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(received);
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= length;) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + at, sizeof header);
            if (header.nlmsg_len < sizeof header || header.nlmsg_len > length - at) {
                return std::nullopt;
            }
            const auto data = at + NLMSG_HDRLEN;
            at += NLMSG_ALIGN(header.nlmsg_len);
            if (header.nlmsg_seq != sequence_) {
                continue; // a late answer to an earlier question
            }
            if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                return std::nullopt; // NLMSG_ERROR: no such socket
            }
            inet_diag_msg found{};
            std::memcpy(&found, buffer.data() + data, sizeof found);
            // The lookup may fall back to a listener; only the exact connection counts. An IPv6
            // socket connected to a mapped address is found too, and answers in IPv6 form.
            if (found.id.idiag_sport != localPort || found.id.idiag_dport != remotePort ||
                ipv4Of(found.idiag_family, found.id.idiag_src) != localAddress ||
                ipv4Of(found.idiag_family, found.id.idiag_dst) != remoteAddress) {
                return std::nullopt;
            }
            return TcpSocketInfo{found.idiag_state, found.idiag_uid, found.idiag_inode};
        }
    }
}

std::optional<uid_t> SocketOwnerLookup::peerOwner(int connectedSocket) {
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t oursLength = sizeof ours;
    socklen_t theirsLength = sizeof theirs;
    struct stat self {};
    // A peer that reset its connection already (a flood's) fails here, at the cheapest point.
    if (::getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0 ||
        ::getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        ours.sin_family != AF_INET || theirs.sin_family != AF_INET ||
        ::fstat(connectedSocket, &self) != 0) {
        return std::nullopt;
    }
    if (method_ == PeerLookupMethod::socketTable) {
        return peerOwnerInTable(connectedSocket, self.st_ino);
    }
    // The peer first: a peer that has gone, the common case of a flood, costs one question.
    const auto peer =
        ask(theirs.sin_addr.s_addr, theirs.sin_port, ours.sin_addr.s_addr, ours.sin_port);
    if (!peer || !isLivePeer(*peer)) {
        return std::nullopt;
    }
    // The addresses name our own socket, not some other one that had them before.
    const auto own =
        ask(ours.sin_addr.s_addr, ours.sin_port, theirs.sin_addr.s_addr, theirs.sin_port);
    if (!own || own->inode != self.st_ino) {
        return std::nullopt;
    }
    return peer->uid;
}

std::optional<uid_t> SocketOwnerLookup::peerOwnerInTable(int connectedSocket,
                                                         std::uint64_t ownInode) {
    // Our own socket, by its inode, names the connection.
    const auto own =
        findRow(TcpTable::ipv4, [&](const TcpTableRow& row) { return row.inode == ownInode; });
    if (!own) {
        return std::nullopt;
    }
    const auto peer = findRowOfEither([&](const TcpTableRow& row) {
        return row.localAddress == own->remoteAddress && row.localPort == own->remotePort &&
               row.remoteAddress == own->localAddress && row.remotePort == own->localPort;
    });
    if (!peer || peer->inode == 0 ||
        !isLivePeer({peer->state, peer->uid, static_cast<std::uint32_t>(peer->inode)})) {
        return std::nullopt;
    }
    // The tables are read in pieces, not at one instant. Still connected after the read, our
    // socket held its addresses all along, so the peer's row was the other end of it.
    sockaddr_in theirs{};
    socklen_t length = sizeof theirs;
    if (::getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&theirs), &length) != 0 ||
        theirs.sin_addr.s_addr != own->remoteAddress || theirs.sin_port != own->remotePort) {
        return std::nullopt;
    }
    return peer->uid;
}

} // namespace qm::vault
