#pragma once

// Connections from another user, as fast as the machine allows: children that connect to a
// loopback port in a loop, send an optional request, and close at once without reading (with a
// reset, so that no TIME_WAIT is left behind and the flood never runs out of ports).

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::testing {

class LoopbackFlood {
public:
    static constexpr uid_t nobody = 65534;

    // Starts `processes` children running as `user` (the caller must be root).
    LoopbackFlood(std::uint16_t port, unsigned processes, std::string request = {},
                  uid_t user = nobody);
    // Stops the children.
    ~LoopbackFlood();

    LoopbackFlood(const LoopbackFlood&) = delete;
    LoopbackFlood& operator=(const LoopbackFlood&) = delete;

    // Connections made so far by all children.
    std::uint64_t connections() const;
    // Stops the children (at once, wherever they are) and returns connections().
    std::uint64_t stop();

private:
    std::vector<pid_t> children_;
    // One counter per child, in memory shared with the children.
    std::atomic<std::uint64_t>* counters_ = nullptr;
    std::size_t counterCount_ = 0;
};

} // namespace qm::testing
