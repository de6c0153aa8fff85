#pragma once

// A loopback peer that answers every connection with fixed bytes, whatever it was sent: for a
// peer that does not speak HTTP. Stops when destroyed.

#include "support/workspace_server/Socket.hpp"

#include <cstdint>
#include <string>
#include <thread>

namespace qm::testing {

class RawReplyPeer {
public:
    explicit RawReplyPeer(std::string reply);

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string baseURL() const;

private:
    void serve(std::stop_token stop) const;

    std::string reply_;
    Socket listener_;
    std::uint16_t port_ = 0;
    // Last, so it stops and joins before the listener closes.
    std::jthread thread_;
};

} // namespace qm::testing
