#pragma once

// The local endpoint through which an AI coding assistant on this machine asks for a secret by
// name: a minimal HTTP/1.1 server on the loopback interface, one request per connection. It
// never answers with a secret and never opens the vault: an accepted request only becomes a
// pending entry of the access-request queue, which the user decides on in the Vault screen.
//
// Every connection of this user, every parse and every queue change runs on one serial thread of
// the broker. Connections wait for their bytes side by side, each with a deadline, so a silent
// client never holds up the others. Accepting threads of their own only take new connections,
// identify their peers and hand this user's ones to the serial thread; another user's are reset
// at once, unread and unanswered, so a flood of them drains as fast as the kernel makes them and
// cannot fill the listen queue in front of this user's tools.
// A connection of this user is taken as soon as it arrives, and its read timeout runs from then,
// whether it waits for a place or holds one: however many slow connections come first, a
// request is answered within the read timeout of its connection. An answer given before the
// whole request has come (one over the bound, or one refused on its head) is followed by the end
// of our sending side, and the rest is read away until the client closes or the read timeout
// ends, so the client reads its answer instead of a reset.
// start() and listeningPort() may be called from any thread.

#include "platform/files/UniqueDescriptor.hpp"
#include "vault/SocketOwner.hpp"
#include "vault/VaultRequestPayload.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace qm::vault {

struct VaultRequestBrokerOptions {
    // 0 picks a free port (tests read it back with listeningPort()).
    std::uint16_t port = 8765;
    // The access-request queue file; VaultAccessRequest::requestQueueURL() when absent.
    std::optional<std::filesystem::path> queueFile;
    // A request must have arrived this long after its connection: one that sent nothing is
    // then closed without an answer, one that sent part of a request is answered on that part.
    std::chrono::milliseconds readTimeout{5000};
    // Connections read at once while their request comes; more wait for a place.
    std::size_t maxConnections = 16;
    // Connections of this user taken beyond the places, waiting for one (their read timeout
    // running); more wait in the listen backlog.
    std::size_t maxWaiting = 256;
    // How peers are identified; the kernel's sock_diag where it answers, else /proc/net/tcp.
    std::optional<PeerLookupMethod> peerLookup{};
};

class VaultRequestBroker {
public:
    // The single broker of the application, on port 8765 and the standard queue file.
    static VaultRequestBroker& shared();

    explicit VaultRequestBroker(VaultRequestBrokerOptions options = {});
    // Stops listening, closes every connection and joins the broker's thread.
    ~VaultRequestBroker();

    VaultRequestBroker(const VaultRequestBroker&) = delete;
    VaultRequestBroker& operator=(const VaultRequestBroker&) = delete;

    // Starts listening on 127.0.0.1 when not listening yet; otherwise does nothing. Never
    // throws: when the port cannot be had, or a thread cannot be started, it prints "Vault
    // request broker unavailable: " and the reason, leaves nothing running, and a later call
    // tries again.
    void start();

    // The bound port while listening.
    std::optional<std::uint16_t> listeningPort() const;

private:
    struct Connection {
        files::UniqueDescriptor socket;
        std::chrono::steady_clock::time_point deadline;
        std::string received;
        bool continueSent = false;
        // Answered before the request ended: its rest is read away until the client closes.
        bool draining = false;
    };

    // A connection of this user taken by an accepting thread, waiting for the serial one.
    struct Handed {
        files::UniqueDescriptor socket;
        std::chrono::steady_clock::time_point accepted;
    };

    // What one accepting thread holds.
    struct Acceptor {
        SocketOwnerLookup owners;
        files::UniqueDescriptor events; // epoll: the listener and the stop
    };

    // The serial thread.
    void run(std::stop_token stop);
    // An accepting thread: takes connections while places are free.
    void acceptConnections(std::stop_token stop, Acceptor& acceptor);
    // Takes new connections until none waits or the places are taken; false on stop.
    bool acceptWaiting(const std::stop_token& stop, SocketOwnerLookup& owners);
    // Moves handed connections into the open ones as places allow, serving each once; one whose
    // read timeout has passed while it waited is served once and ends without a place.
    void takeHanded(std::vector<Connection>& open);
    // Reads what has arrived and answers once the request is whole, or reads away the rest of
    // an answered one; false while the connection waits for more.
    bool serve(Connection& connection);
    // A connection of this user has ended.
    void release();
    // Reads and drops what the client still sends; true once it has closed.
    bool drain(Connection& connection);
    // The end of a connection whose read timeout has passed: what arrived is the request;
    // nothing at all gets no answer.
    void expire(Connection& connection) const;
    // Stops and joins the given threads (the broker's, or the ones a failed start() began).
    void stopThreads(std::jthread& serial, std::vector<std::jthread>& acceptors);
    // True while the bytes so far are the beginning of a request that is let in and not whole:
    // its head has not ended, or its body (Content-Length) has not arrived. A client that
    // expects "100 Continue" before sending its body is told so, once.
    bool waitsForMore(Connection& connection) const;

    // The answer to the request of a process of this user, as far as it arrived.
    std::string response(std::string_view bytes) const;
    // The answer to a request that is not let in.
    static std::string refusal();
    // False when the queue file could not be written.
    bool enqueue(const VaultRequestPayload& payload) const;

    VaultRequestBrokerOptions options_;
    mutable std::mutex startLock_;
    files::UniqueDescriptor listener_;
    files::UniqueDescriptor wake_;
    // Readable once the broker stops (the accepting threads poll it).
    files::UniqueDescriptor stopping_;
    std::uint16_t boundPort_ = 0;
    uid_t ownUser_ = 0;
    std::vector<Acceptor> acceptorStates_;
    std::vector<char> receiveBuffer_;

    // Between the accepting threads and the serial one.
    std::mutex handLock_;
    std::condition_variable_any released_;
    std::deque<Handed> handed_;
    // Connections of this user handed over or open; the accepting threads stop at
    // maxConnections + maxWaiting.
    std::size_t held_ = 0;

    // Last, so that they are joined before the descriptors they use are closed.
    std::jthread thread_;
    std::vector<std::jthread> acceptors_;
};

} // namespace qm::vault
