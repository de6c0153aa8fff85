#include "voice/MeetingAutoStartGate.hpp"

#include <algorithm>

namespace qm::voice {

bool MeetingAutoStartGate::onPoll(const std::optional<MeetingDetection>& detection,
                                  const std::optional<std::vector<std::uint32_t>>& windowsOnScreen,
                                  bool mayStart) {
    if (windowsOnScreen) {
        std::erase_if(heldBack_, [&](std::uint32_t window) {
            return std::find(windowsOnScreen->begin(), windowsOnScreen->end(), window) ==
                   windowsOnScreen->end();
        });
    }
    if (!detection || !mayStart ||
        std::find(heldBack_.begin(), heldBack_.end(), detection->windowID) != heldBack_.end()) {
        return false;
    }
    started_ = detection->windowID;
    return true;
}

void MeetingAutoStartGate::userStoppedAutoStartedCapture() {
    if (started_) {
        heldBack_.push_back(*started_);
        started_.reset();
    }
}

} // namespace qm::voice
