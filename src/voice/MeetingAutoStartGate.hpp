#pragma once

// Whether a meeting detection may start a capture by itself. Once the user stops a capture that
// a detection started, the same meeting window does not start one again until a poll no longer
// finds it; a different window, or the same one after it went away, starts as usual.

#include "voice/MeetingDetection.hpp"

#include <optional>
#include <string>

namespace qm::voice {

class MeetingAutoStartGate {
public:
    // Every poll's result goes through here, whether or not a start is possible, so the gate
    // sees the held-back window go away. `mayStart`: auto-start is on and nothing is capturing.
    // True when this detection should start a capture now.
    bool onPoll(const std::optional<MeetingDetection>& detection, bool mayStart);

    // The capture last started by shouldStart() was stopped by the user while its window was
    // still there: hold that window back.
    void userStoppedAutoStartedCapture();

    // A capture the user started by hand is not an automatic one.
    void userStartedCapture() { started_.reset(); }

private:
    struct WindowKey {
        std::optional<std::int32_t> processID;
        std::string windowTitle;
        bool operator==(const WindowKey&) const = default;
    };
    static WindowKey keyOf(const MeetingDetection& detection) {
        return {detection.processID, detection.windowTitle};
    }

    std::optional<WindowKey> started_;
    std::optional<WindowKey> heldBack_;
};

} // namespace qm::voice
