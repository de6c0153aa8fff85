#include "vault/SocketOwner.hpp"

#include "platform/files/Files.hpp"

#include <charconv>
#include <exception>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace qm::vault {
namespace {

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const auto start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            result.push_back(line.substr(start, at - start));
        }
    }
    return result;
}

template <class Number>
std::optional<Number> parseNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "0100007F:223D"
std::optional<TcpEndpoint> parseEndpoint(std::string_view text) {
    const auto colon = text.find(':');
    if (colon != 8 || text.size() != 13) {
        return std::nullopt;
    }
    const auto address = parseNumber<std::uint32_t>(text.substr(0, 8), 16);
    const auto port = parseNumber<std::uint16_t>(text.substr(9), 16);
    if (!address || !port) {
        return std::nullopt;
    }
    return TcpEndpoint{*address, *port};
}

TcpEndpoint endpointOf(const sockaddr_in& address) {
    return {address.sin_addr.s_addr, ntohs(address.sin_port)};
}

} // namespace

std::optional<TcpSocketRow> parseTcpSocketRow(std::string_view line) {
    // sl local rem st tx:rx tr:when retrnsmt uid ...
    const auto parts = fields(line);
    if (parts.size() < 8 || !parts[0].ends_with(':')) {
        return std::nullopt;
    }
    if (!parseNumber<unsigned>(parts[0].substr(0, parts[0].size() - 1), 10)) {
        return std::nullopt;
    }
    const auto local = parseEndpoint(parts[1]);
    const auto remote = parseEndpoint(parts[2]);
    const auto uid = parseNumber<uid_t>(parts[7], 10);
    if (!local || !remote || !uid) {
        return std::nullopt;
    }
    return TcpSocketRow{*local, *remote, *uid};
}

std::optional<uid_t> findTcpSocketOwner(std::string_view table, TcpEndpoint local,
                                        TcpEndpoint remote) {
    std::size_t at = 0;
    while (at < table.size()) {
        auto end = table.find('\n', at);
        if (end == std::string_view::npos) {
            end = table.size();
        }
        const auto row = parseTcpSocketRow(table.substr(at, end - at));
        if (row && row->local == local && row->remote == remote) {
            return row->uid;
        }
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<uid_t> peerOwner(int connectedSocket) {
    sockaddr_in ours{};
    sockaddr_in theirs{};
    socklen_t oursLength = sizeof ours;
    socklen_t theirsLength = sizeof theirs;
    if (::getsockname(connectedSocket, reinterpret_cast<sockaddr*>(&ours), &oursLength) != 0 ||
        ::getpeername(connectedSocket, reinterpret_cast<sockaddr*>(&theirs), &theirsLength) != 0 ||
        ours.sin_family != AF_INET || theirs.sin_family != AF_INET) {
        return std::nullopt;
    }
    std::string table;
    try {
        // /proc files report a size of zero; readFile reads on past the reported size.
        table = files::readFile("/proc/net/tcp", 64 * 1024 * 1024);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The peer's row has its own end as local and ours as remote.
    return findTcpSocketOwner(table, endpointOf(theirs), endpointOf(ours));
}

} // namespace qm::vault
