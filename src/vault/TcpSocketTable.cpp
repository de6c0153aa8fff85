/*
 * Reads a kernel socket table whole into a string and, separately, turns such text into rows. Each
 * line is cut into blank-separated fields; if one that is used does not parse to its last
 * character, the line gives no row. The two steps share no state, so the parser works on text from
 * elsewhere too.
 */
#include "vault/TcpSocketTable.hpp"

#include "platform/files/UniqueDescriptor.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace qm::vault {
namespace {

// The next blank-separated field of `line`, consumed.
std::string_view nextField(std::string_view& line) {
    const auto begin = line.find_first_not_of(' ');
    // A line that runs out gives empty fields, which readNumber and readEndpoint then reject.
    if (begin == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(begin);
    const auto end = std::min(line.find(' '), line.size());
    const auto field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

template <typename Number>
bool readNumber(std::string_view text, Number& value, int base) {
    const auto* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, base);
    // "12x" fails because parsing stops before the end, and a value too large for Number fails
    // with an error.
    return !text.empty() && error == std::errc() && end == last;
}

enum class Endpoint { unreadable, ipv4, otherIpv6 };

// "0100007F:1F90": the address as the kernel holds it (network order, printed as a number of
// this machine), the port in host order. In the IPv6 table the address is four such numbers,
// "0000000000000000FFFF00000100007F" for ::ffff:127.0.0.1.
Endpoint readEndpoint(std::string_view text, std::uint32_t& address, std::uint16_t& port) {
    const auto colon = text.find(':');
    std::uint16_t hostPort = 0;
    // Four port digits must follow the colon: "0100007F:1F90" has it at 8 and is 13 long. A
    // missing colon (npos) fails here too.
    if ((colon != 8 && colon != 32) || text.size() != colon + 5 ||
        !readNumber(text.substr(colon + 1), hostPort, 16)) {
        return Endpoint::unreadable;
    }
    port = htons(hostPort);
    std::array<std::uint32_t, 4> words{};
    const std::size_t count = colon / 8;
    // No byte swap here: on a little-endian machine "0100007F" reads as 0x0100007F, which lies in
    // memory as 7F 00 00 01, already network order.
    for (std::size_t index = 0; index < count; ++index) {
        if (!readNumber(text.substr(index * 8, 8), words[index], 16)) {
            return Endpoint::unreadable;
        }
    }
    address = words[count - 1];
    if (count == 1) {
        return Endpoint::ipv4;
    }
    return isIpv4Mapped(words) ? Endpoint::ipv4 : Endpoint::otherIpv6;
}

} // namespace

bool isIpv4Mapped(std::span<const std::uint32_t, 4> words) {
    return words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFF);
}

namespace {

std::optional<TcpTableRow> parseRow(std::string_view line) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::array<std::string_view, 10> fields;
    for (auto& field : fields) {
        field = nextField(line);
    }
    TcpTableRow row;
    unsigned state = 0;
    // The heading's first field has no colon at its end, so it is dropped here.
    if (!fields[0].ends_with(':') ||
        readEndpoint(fields[1], row.localAddress, row.localPort) != Endpoint::ipv4 ||
        readEndpoint(fields[2], row.remoteAddress, row.remotePort) != Endpoint::ipv4 ||
        !readNumber(fields[3], state, 16) || state > 0xFF || !readNumber(fields[7], row.uid, 10) ||
        !readNumber(fields[9], row.inode, 10)) {
        return std::nullopt;
    }
    row.state = static_cast<std::uint8_t>(state);
    return row;
}

} // namespace

std::vector<TcpTableRow> parseTcpTable(std::string_view text) {
    std::vector<TcpTableRow> rows;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        if (const auto row = parseRow(text.substr(0, end))) {
            rows.push_back(*row);
        }
        // The last line may lack its line end; end + 1 would then pass the end of the text.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return rows;
}

std::optional<std::string> readTcpTable(TcpTable which) {
    const auto* const path = which == TcpTable::ipv4 ? "/proc/net/tcp" : "/proc/net/tcp6";
    const files::UniqueDescriptor table(::open(path, O_RDONLY | O_CLOEXEC));
    if (!table) {
        return std::nullopt;
    }
    // The file reports no size; it is read until its end.
    std::string text;
    std::size_t filled = 0;
    while (true) {
        // Keeps room for every read, since a read into no space returns 0 and would pass for the
        // end. With 200000 bytes filled of 262144, 62144 are free, so the buffer grows to 462144.
        if (text.size() - filled < 65536) {
            text.resize(filled + 262144);
        }
        const auto got = ::read(table.get(), text.data() + filled, text.size() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // Cuts off the unfilled rest, which would otherwise reach the parser as zero bytes.
    text.resize(filled);
    return text;
}

} // namespace qm::vault
