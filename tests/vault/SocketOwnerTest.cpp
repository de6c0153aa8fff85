#include "vault/SocketOwner.hpp"

#include <gtest/gtest.h>

namespace qm::vault {
namespace {

// 127.0.0.1 as the table prints it on this (little-endian) machine.
constexpr std::uint32_t loopback = 0x0100007F;

// A listener on 8765, the broker's end of a connection, the client's end owned by uid 1000, a
// connection of another user on other ports, and a malformed row.
constexpr std::string_view table =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        "
    "0 41234 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0100007F:223D 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1000        "
    "0 41240 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 0100007F:A1B2 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1000        "
    "0 41239 1 0000000000000000 20 4 30 10 -1\n"
    "   3: 0100007F:C350 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1001        "
    "0 41290 1 0000000000000000 20 4 30 10 -1\n"
    "   4: 0100007F:ZZZZ 0100007F:223D 01 00000000:00000000 00:00000000 00000000  4242        "
    "0 1 1\n";

TEST(VaultSocketOwner, ParsesARowOfTheTable) {
    const auto row = parseTcpSocketRow(
        "   2: 0100007F:A1B2 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1000 0 7");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, (TcpSocketRow{{loopback, 0xA1B2}, {loopback, 8765}, 1000}));

    for (const std::string_view malformed :
         {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid", "",
          "   2: 0100007F:A1B2 0100007F:223D 01", "   x: 0100007F:A1B2 0100007F:223D 01 a b c 0",
          "   2: 100007F:A1B2 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1000",
          "   2: 0100007F:A1B2 0100007F:223D 01 00000000:00000000 00:00000000 00000000  -1"}) {
        EXPECT_FALSE(parseTcpSocketRow(malformed).has_value()) << malformed;
    }
}

TEST(VaultSocketOwner, FindsTheOwnerOfThePeersEndOnly) {
    struct Case {
        TcpEndpoint local;
        TcpEndpoint remote;
        std::optional<uid_t> owner;
    };
    const std::vector<Case> cases{
        {{loopback, 0xA1B2}, {loopback, 8765}, 1000},         // the client's end
        {{loopback, 0xC350}, {loopback, 8765}, 1001},         // another user's client
        {{loopback, 0xA1B3}, {loopback, 8765}, std::nullopt}, // gone
        {{loopback, 8765}, {0, 0}, 1000},                     // the listener itself
        {{0x0200007F, 0xA1B2}, {loopback, 8765}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findTcpSocketOwner(table, c.local, c.remote), c.owner)
            << std::hex << c.local.address << ":" << c.local.port;
    }
}

} // namespace
} // namespace qm::vault
