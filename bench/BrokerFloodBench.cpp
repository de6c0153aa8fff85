// Measures the request broker under a flood of connections from another user: the latency of
// this user's requests while the flood runs, and the cost of identifying one peer (the kernel
// lookup the broker makes, and its fallback in /proc/net/tcp, beside a plain read of that table).
//
//     qm_broker_bench flood <flood processes> <requests> [request-bytes-per-flood-connection]
//     qm_broker_bench lookup <iterations>
//
// Needs root (the flood runs as user nobody). Prints "bench.<key>=<value>" lines.

#include "platform/files/Files.hpp"
#include "support/flood/LoopbackFlood.hpp"
#include "vault/SocketOwner.hpp"
#include "vault/VaultRequestBroker.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qm::files::UniqueDescriptor;

// Gives an empty descriptor when the connection fails, which callers test before use; the socket
// opened here is then closed by its owner on return.
UniqueDescriptor connectTo(std::uint16_t port) {
    UniqueDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        return {};
    }
    return socket;
}

// One GET /health; the time from connect to the end of the answer, or absent without an answer.
std::optional<double> healthMilliseconds(std::uint16_t port) {
    // Started before the connect, so time spent waiting for the broker to take the connection
    // counts as latency.
    const auto started = Clock::now();
    const auto socket = connectTo(port);
    if (!socket) {
        return std::nullopt;
    }
    // Bounds each single recv to 30 seconds, not the whole exchange. Without it, a broker that
    // never answers would block the run for good.
    const timeval limit{30, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto request =
        "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return; otherwise
    // SIGPIPE could end the process.
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        return std::nullopt;
    }
    std::string answer;
    char buffer[1024];
    // Reads until the other side closes (0) or an error or timeout gives -1. The measured time
    // therefore includes the close, not just the first bytes of the answer.
    for (ssize_t got; (got = ::recv(socket.get(), buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    // Decides whether the request counts as answered: a timeout with no data, or another status,
    // gives no latency at all.
    if (!answer.starts_with("HTTP/1.1 200 OK")) {
        return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty,
// because size() - 1 is unsigned and would wrap around.
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // The cast rounds down to an existing sample, with no interpolation: for 200 values and 0.99,
    // 0.99 * 199 = 197.01 gives index 197, and 1.0 gives the last one, the maximum.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

int flood(unsigned processes, int requests, std::size_t requestBytes) {
    // The process id keeps the queue files of runs made at the same time apart.
    const auto folder =
        std::filesystem::temp_directory_path() / ("qm-broker-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    qm::vault::VaultRequestBroker broker(
        qm::vault::VaultRequestBrokerOptions{.port = 0, .queueFile = folder / "queue.json"});
    broker.start();
    // The broker was given port 0, so the port in use is known only after start() and has to be
    // asked for.
    const auto port = broker.listeningPort();
    if (!port) {
        return 1;
    }
    std::string floodRequest;
    if (requestBytes > 0) {
        // The padding stands between the headers and the JSON, so the object arrives only after
        // requestBytes spaces. With 0 the request text stays empty.
        floodRequest = "POST /vault/request HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(*port) +
                       "\r\n\r\n" + std::string(requestBytes, ' ') + R"({"itemTitle":"x"})";
    }
    std::vector<double> latencies;
    int unanswered = 0;
    double floodRate = 0;
    {
        qm::testing::LoopbackFlood attack(*port, processes, floodRequest);
        // Gives the flood processes time to get going, so the first measured requests already meet
        // a running flood.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Connections made during the warm-up are subtracted later: 1500 here and 21500 at the
        // stop, over 4 seconds, make 5000 per second.
        const auto floodStart = attack.connections();
        const auto measureStart = Clock::now();
        for (int index = 0; index < requests; ++index) {
            if (const auto took = healthMilliseconds(*port)) {
                latencies.push_back(*took);
            } else {
                ++unanswered;
            }
            // Spaces the requests out. These pauses are part of the measured span, as the flood
            // goes on during them.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
        floodRate = static_cast<double>(attack.stop() - floodStart) / seconds;
    }
    std::filesystem::remove_all(folder);
    std::printf("bench.flood_processes=%u\n", processes);
    std::printf("bench.flood_connections_per_s=%.0f\n", floodRate);
    std::printf("bench.owner_requests=%d\n", requests);
    std::printf("bench.owner_unanswered=%d\n", unanswered);
    // percentile needs at least one value. The latency figures describe answered requests only;
    // the others show up in owner_unanswered alone.
    if (!latencies.empty()) {
        std::printf("bench.owner_p50_ms=%.2f\n", percentile(latencies, 0.5));
        std::printf("bench.owner_p99_ms=%.2f\n", percentile(latencies, 0.99));
        std::printf("bench.owner_max_ms=%.2f\n", percentile(latencies, 1.0));
        std::printf("bench.owner_over_100ms=%ld\n",
                    std::count_if(latencies.begin(), latencies.end(),
                                  [](double ms) { return ms > 100.0; }));
    }
    return 0;
}

// Both ends of the connection belong to this process, so the right owner is known beforehand: its
// own effective user.
int lookup(int iterations) {
    UniqueDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind picks a free one and getsockname writes it back into
    // address, where the connect below reads it.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 1;
    }
    // One thread can play both sides: the kernel completes the connection into the listen queue
    // before accept4 is called. The client stays open in this variable while its owner is looked
    // up.
    const auto client = connectTo(ntohs(address.sin_port));
    const UniqueDescriptor accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Each way of identifying a peer, beside one plain read of the whole table.
    const auto timeLookups = [&](qm::vault::PeerLookupMethod method) -> std::optional<double> {
        // Built before the clock starts, so the mean covers the lookups and not the setup of the
        // method.
        qm::vault::SocketOwnerLookup owners(method);
        const auto started = Clock::now();
        for (int index = 0; index < iterations; ++index) {
            // A wrong or absent owner ends the benchmark, so no time is reported for a method that
            // gives wrong answers.
            if (owners.peerOwner(accepted.get()) != ::geteuid()) {
                return std::nullopt;
            }
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - started).count() /
               iterations;
    };
    const auto lookupMicros = timeLookups(qm::vault::PeerLookupMethod::socketDiagnostics);
    const auto tableLookupMicros = timeLookups(qm::vault::PeerLookupMethod::socketTable);
    if (!lookupMicros || !tableLookupMicros) {
        return 1;
    }

    std::size_t rows = 0;
    const auto started = Clock::now();
    for (int index = 0; index < iterations; ++index) {
        const auto table = qm::files::readFile("/proc/net/tcp", 256 * 1024 * 1024);
        // The count is part of the timed loop. It includes the table's heading line, and the value
        // printed is that of the last pass.
        rows = static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n'));
    }
    const double tableMicros =
        std::chrono::duration<double, std::micro>(Clock::now() - started).count() / iterations;
    std::printf("bench.tcp_table_rows=%zu\n", rows);
    std::printf("bench.peer_lookup_us=%.1f\n", *lookupMicros);
    std::printf("bench.peer_lookup_table_us=%.1f\n", *tableLookupMicros);
    std::printf("bench.tcp_table_read_us=%.1f\n", tableMicros);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // The program name is already cut off, so index 0 is the mode. A missing third number means 0,
    // a flood without request text.
    if (arguments.size() >= 3 && arguments[0] == "flood") {
        return flood(static_cast<unsigned>(std::stoul(arguments[1])), std::stoi(arguments[2]),
                     arguments.size() > 3 ? std::stoul(arguments[3]) : 0);
    }
    if (arguments.size() == 2 && arguments[0] == "lookup") {
        return lookup(std::stoi(arguments[1]));
    }
    std::cerr << "usage: qm_broker_bench flood <processes> <requests> [request-bytes]\n"
                 "       qm_broker_bench lookup <iterations>\n";
    return 2;
}
