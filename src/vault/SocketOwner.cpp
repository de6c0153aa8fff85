#include "vault/SocketOwner.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>

namespace qm::vault {
namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

} // namespace

bool isLivePeer(const TcpSocketInfo& peer) {
    const bool openState =
        peer.state == TCP_ESTABLISHED || peer.state == TCP_FIN_WAIT1 || peer.state == TCP_FIN_WAIT2;
    return openState && peer.inode != 0;
}

SocketOwnerLookup::SocketOwnerLookup()
    : netlink_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
    if (!netlink_) {
        throw std::system_error(errno, std::generic_category(), "netlink socket");
    }
}

std::optional<TcpSocketInfo> SocketOwnerLookup::find(std::uint32_t localAddress,
                                                     std::uint16_t localPort,
                                                     std::uint32_t remoteAddress,
                                                     std::uint16_t remotePort) {
    DiagRequest message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket, looked up by its addresses
    message.header.nlmsg_seq = ++sequence_;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = localPort;
    message.request.id.idiag_dport = remotePort;
    message.request.id.idiag_src[0] = localAddress;
    message.request.id.idiag_dst[0] = remoteAddress;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    while (::sendto(netlink_.get(), &message, sizeof message, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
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
            // The lookup may fall back to a listener; only the exact connection counts.
            if (found.idiag_family != AF_INET || found.id.idiag_sport != localPort ||
                found.id.idiag_dport != remotePort || found.id.idiag_src[0] != localAddress ||
                found.id.idiag_dst[0] != remoteAddress) {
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
    if (::getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        ::getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0 ||
        ours.sin_family != AF_INET || theirs.sin_family != AF_INET ||
        ::fstat(connectedSocket, &self) != 0) {
        return std::nullopt;
    }
    // The peer first: a peer that has gone, the common case of a flood, costs one question.
    const auto peer =
        find(theirs.sin_addr.s_addr, theirs.sin_port, ours.sin_addr.s_addr, ours.sin_port);
    if (!peer || !isLivePeer(*peer)) {
        return std::nullopt;
    }
    // The addresses name our own socket, not some other one that had them before.
    const auto own =
        find(ours.sin_addr.s_addr, ours.sin_port, theirs.sin_addr.s_addr, theirs.sin_port);
    if (!own || own->inode != self.st_ino) {
        return std::nullopt;
    }
    return peer->uid;
}

} // namespace qm::vault
