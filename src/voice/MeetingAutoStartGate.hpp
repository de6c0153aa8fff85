#pragma once

// Whether a meeting detection may start a capture by itself. Once the user stops a capture that
// a detection started, the window it came from (its X window id, whatever its title does) does
// not start one again until it is gone from the screen; other windows start as usual, and
// each window the user stopped stays held on its own.

#include "voice/MeetingDetection.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::voice {

class MeetingAutoStartGate {
public:
    // Every poll goes through here, whether or not a start is possible, so the gate sees the
    // held-back window go. `windowsOnScreen`: the X windows the poll saw, none when the desktop
    // could not be read (the hold then stays). `mayStart`: auto-start is on and nothing is
    // capturing. True when this detection should start a capture now.
    bool onPoll(const std::optional<MeetingDetection>& detection,
                const std::optional<std::vector<std::uint32_t>>& windowsOnScreen, bool mayStart);

    // The capture last started through onPoll was stopped by the user: hold its window back.
    void userStoppedAutoStartedCapture();

    // A capture the user started by hand is not an automatic one.
    void userStartedCapture() { started_.reset(); }

private:
    std::optional<std::uint32_t> started_;
    std::vector<std::uint32_t> heldBack_;
};

} // namespace qm::voice
