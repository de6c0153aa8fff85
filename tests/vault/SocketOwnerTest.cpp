/*
 * Checks how the owner of the far end of a loopback TCP connection is found. The fixture opens
 * real sockets: SetUp() makes a listener, a test connects a client, accepts the connection and
 * asks the lookup about the accepted descriptor or about the address pair. Those tests run once
 * per lookup method. The others check the default method, the parsing of fixed socket table text,
 * and the rule for which state and inode make a live peer.
 */
#include "vault/SocketOwner.hpp"

#include "vault/TcpSocketTable.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::vault {
namespace {

using files::UniqueDescriptor;

// A loopback listener on a free port and connections to it, and a lookup of each method.
class LoopbackPair : public ::testing::TestWithParam<PeerLookupMethod> {
protected:
    // The port in `address` stays 0, so the kernel picks a free one and getsockname() reads it
    // back into address_, which the clients connect to. A failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        listener_ = UniqueDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(listener_);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(
            ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
        // The kernel completes handshakes into this queue by itself, so a test can connect first
        // and accept afterwards on the same thread.
        ASSERT_EQ(::listen(listener_.get(), 8), 0);
        socklen_t length = sizeof address_;
        ASSERT_EQ(::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address_), &length),
                  0);
    }

    // The caller must keep the result for as long as the peer should have an owner; dropping it
    // closes the client's end.
    UniqueDescriptor connectClient() const {
        UniqueDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(
            ::connect(client.get(), reinterpret_cast<const sockaddr*>(&address_), sizeof address_),
            0);
        return client;
    }

    // A dual-stack IPv6 socket, as Java and .NET open by default, connected to the IPv4-mapped
    // form of the listener's address.
    UniqueDescriptor connectMappedClient() const {
        UniqueDescriptor client(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // With IPV6_V6ONLY on, which a system may have as its default, the socket could not
        // connect to an IPv4-mapped address.
        const int off = 0;
        EXPECT_EQ(::setsockopt(client.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
        sockaddr_in6 mapped{};
        mapped.sin6_family = AF_INET6;
        mapped.sin6_port = address_.sin_port;
        mapped.sin6_addr.s6_addr[10] = 0xFF;
        mapped.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&mapped.sin6_addr.s6_addr[12], &address_.sin_addr.s_addr, 4);
        EXPECT_EQ(
            ::connect(client.get(), reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped), 0);
        return client;
    }

    // Blocks until a connection is queued, so a client must have connected or be about to.
    UniqueDescriptor acceptOne() const {
        return UniqueDescriptor(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

    UniqueDescriptor listener_;
    sockaddr_in address_{};
    SocketOwnerLookup lookup_{GetParam()};
};

TEST_P(LoopbackPair, APeerOfThisUserIsThisUser) {
    const auto client = connectClient();
    const auto accepted = acceptOne();
    EXPECT_EQ(lookup_.peerOwner(accepted.get()), ::geteuid());
    // Half-closed after its request, the peer still holds its socket and still counts.
    ASSERT_EQ(::shutdown(client.get(), SHUT_WR), 0);
    // The client is now in one of the FIN_WAIT states, since the accepted end is still open. A
    // lookup that took only TCP_ESTABLISHED for a live peer would fail here.
    EXPECT_EQ(lookup_.peerOwner(accepted.get()), ::geteuid());
}

// The kernel answers for the client's IPv6 socket in IPv6 form and lists it in /proc/net/tcp6;
// it is the other end of the same IPv4 connection all the same.
TEST_P(LoopbackPair, AMappedIpv6PeerIsIdentifiedLikeAnIpv4One) {
    const auto client = connectMappedClient();
    const auto accepted = acceptOne();
    EXPECT_EQ(lookup_.peerOwner(accepted.get()), ::geteuid());

    sockaddr_in6 clientAddress{};
    socklen_t length = sizeof clientAddress;
    ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&clientAddress), &length), 0);
    std::uint32_t clientIpv4 = 0;
    std::memcpy(&clientIpv4, &clientAddress.sin6_addr.s6_addr[12], 4);
    // The looked-up socket's own end comes first, then its far end, all in network byte order. The
    // client's IPv4 address is the last four bytes of its mapped one.
    const auto found = lookup_.find(clientIpv4, clientAddress.sin6_port, address_.sin_addr.s_addr,
                                    address_.sin_port);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->state, TCP_ESTABLISHED);
    EXPECT_EQ(found->uid, ::geteuid());
    EXPECT_NE(found->inode, 0u);
}

// A client that closes before its connection is accepted leaves a record without an owner
// (uid 0, inode 0): it must not read as root.
TEST_P(LoopbackPair, APeerThatClosedBeforeTheLookupHasNoOwner) {
    auto client = connectClient();
    ASSERT_EQ(::send(client.get(), "x", 1, 0), 1);
    // Closing before acceptOne() is the point: the finished handshake stays queued, so the accept
    // still succeeds although no process holds the far end any more.
    client.reset();
    const auto accepted = acceptOne();
    EXPECT_EQ(lookup_.peerOwner(accepted.get()), std::nullopt);
}

TEST_P(LoopbackPair, ThePeerOfAnotherUserIsThatUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "connecting as another user needs root";
    }
    constexpr uid_t nobody = 65534;
    // Keeps the child, and with it the client socket, alive until the lookup is done. If the child
    // exited earlier, the peer would have no owner to find.
    int release[2];
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(release[1]);
        // The order matters: once setuid() has given up root, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        // Created only after the change of user, because a socket belongs to the user who created
        // it; one made earlier would still count as root's.
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
            ::_exit(3);
        }
        char ignored = 0;
        // Returns at end of file when the parent closes its write end. The child closed its own
        // copy above, since while that stayed open the read would never end.
        [[maybe_unused]] const auto released = ::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    const auto accepted = acceptOne();
    EXPECT_EQ(lookup_.peerOwner(accepted.get()), nobody);
    ::close(release[1]);
    // The write end is closed before waiting; the other way round, parent and child would wait for
    // each other.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Zero means a normal exit with code 0. The child's exit codes appear multiplied by 256: 512
    // when it could not change user, 768 when it could not connect.
    EXPECT_EQ(status, 0);
}

TEST_P(LoopbackPair, OnlyTheExactConnectionIsFound) {
    const auto client = connectClient();
    const auto accepted = acceptOne();
    sockaddr_in clientAddress{};
    socklen_t length = sizeof clientAddress;
    ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&clientAddress), &length), 0);
    // Asks for the client's socket, so the client's address and port come first and the listener's
    // second.
    const auto found = lookup_.find(clientAddress.sin_addr.s_addr, clientAddress.sin_port,
                                    address_.sin_addr.s_addr, address_.sin_port);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->state, TCP_ESTABLISHED);
    EXPECT_EQ(found->uid, ::geteuid());
    EXPECT_NE(found->inode, 0u);
    // Another remote port names no connection, though the listener has the local one.
    EXPECT_EQ(lookup_.find(address_.sin_addr.s_addr, address_.sin_port, address_.sin_addr.s_addr,
                           htons(static_cast<std::uint16_t>(ntohs(clientAddress.sin_port) ^ 1))),
              std::nullopt);
}

// GoogleTest appends this to the test names, where it must be unique and made of letters, digits
// and underscores only.
std::string lookupName(const ::testing::TestParamInfo<PeerLookupMethod>& tested) {
    return tested.param == PeerLookupMethod::socketDiagnostics ? "SocketDiagnostics"
                                                               : "SocketTable";
}

INSTANTIATE_TEST_SUITE_P(VaultSocketOwner, LoopbackPair,
                         ::testing::Values(PeerLookupMethod::socketDiagnostics,
                                           PeerLookupMethod::socketTable),
                         lookupName);

TEST(VaultSocketOwner, TheKernelsDiagnosticsAreUsedWhereTheyAnswer) {
    // Every kernel CI runs on has them; without, the lookup falls back instead of failing.
    EXPECT_EQ(SocketOwnerLookup().method(), PeerLookupMethod::socketDiagnostics);
}

TEST(VaultSocketOwner, ReadsTheRowsOfTheSocketTable) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
        "0 4242 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 65534        "
        "0 99999999999 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:1F90 0100007F:C351 06 00000000:00000000 03:00001770 00000000     0        "
        "0 0 3 0000000000000000\n"
        "   3: 100007F:1F90 0100007F:C351 01 00000000:00000000 00:00000000 00000000     0 0 7\n"
        "   4: 0100007F:1F90 0100007F:C352 01 00000000:00000000 00:00000000 00000000 x 0 7\n"
        "   5: 0100007F:1F90\n";
    const auto rows = parseTcpTable(table);
    const auto loopback = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(rows.size(), 3u); // the heading and the rows cut or garbled are skipped
    EXPECT_EQ(rows[0], (TcpTableRow{loopback, htons(8080), 0, 0, TCP_LISTEN, 0, 4242}));
    // The inode is larger than 32 bits can hold, so this also checks that it is not cut short.
    EXPECT_EQ(rows[1], (TcpTableRow{loopback, htons(50000), loopback, htons(8080), TCP_ESTABLISHED,
                                    65534, 99999999999}));
    EXPECT_EQ(rows[2],
              (TcpTableRow{loopback, htons(8080), loopback, htons(50001), TCP_TIME_WAIT, 0, 0}));
}

// In the IPv6 table, a socket connected to an IPv4-mapped address reads as that IPv4
// connection; other IPv6 sockets are none of the broker's and are skipped.
TEST(VaultSocketOwner, ReadsTheMappedRowsOfTheIpv6SocketTable) {
    // An IPv6 address is printed as four 32-bit words, each in host order, so the mapped prefix
    // shows as FFFF0000 in the third word and ::1 ends in 01000000. Row 2 has only one mapped end,
    // and the local address of row 3 has 31 digits instead of 32.
    const std::string table =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0000000000000000FFFF00000100007F:C350 0000000000000000FFFF00000100007F:1F90 01 "
        "00000000:00000000 00:00000000 00000000  1000        0 4242 2 0000000000000000 20 0 0 10 "
        "-1\n"
        "   1: 00000000000000000000000001000000:C351 00000000000000000000000001000000:1F90 01 "
        "00000000:00000000 00:00000000 00000000  1000        0 4243 2 0000000000000000\n"
        "   2: 0000000000000000FFFF00000100007F:C352 00000000000000000000000001000000:1F90 01 "
        "00000000:00000000 00:00000000 00000000  1000        0 4244 2 0000000000000000\n"
        "   3: 0000000000000000FFFF0000100007F:C353 0000000000000000FFFF00000100007F:1F90 01 "
        "00000000:00000000 00:00000000 00000000  1000        0 4245 2 0000000000000000\n";
    const auto rows = parseTcpTable(table);
    const auto loopback = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(rows.size(), 1u); // ::1, a mapped end facing ::1, and a cut address are skipped
    EXPECT_EQ(rows[0], (TcpTableRow{loopback, htons(50000), loopback, htons(8080), TCP_ESTABLISHED,
                                    1000, 4242}));
}

TEST(VaultSocketOwner, OnlyAnOpenStateHeldByAProcessIsALivePeer) {
    struct Case {
        std::uint8_t state;
        std::uint32_t inode;
        bool live;
    };
    // Both conditions are tried separately: inode 0 fails even in an open state, and inode 7 fails
    // in a state that is not open. The FIN_WAIT states count because a peer that has finished
    // sending can still read the answer.
    for (const auto& c : std::initializer_list<Case>{{TCP_ESTABLISHED, 7, true},
                                                     {TCP_FIN_WAIT1, 7, true},
                                                     {TCP_FIN_WAIT2, 7, true},
                                                     {TCP_ESTABLISHED, 0, false},
                                                     {TCP_FIN_WAIT2, 0, false},
                                                     {TCP_TIME_WAIT, 7, false},
                                                     {TCP_CLOSE, 7, false},
                                                     {TCP_LISTEN, 7, false},
                                                     {TCP_SYN_SENT, 7, false}}) {
        // The uid is 0 in each case, so a peer owned by root still counts as live; a missing owner
        // shows in the inode alone. The state is printed as an int because a std::uint8_t would
        // come out as a character.
        EXPECT_EQ(isLivePeer({c.state, 0, c.inode}), c.live) << int(c.state) << " " << c.inode;
    }
}

} // namespace
} // namespace qm::vault
