/*
 * Carries one window key through two slots: a poll that returns true records it as started, and a
 * user stop turns it into the hold that later polls check.
 */
#include "voice/MeetingAutoStartGate.hpp"

namespace qm::voice {

bool MeetingAutoStartGate::onPoll(const std::optional<MeetingDetection>& detection, bool mayStart) {
    if (!detection) {
        heldBack_.reset();
        return false;
    }
    const WindowKey key = keyOf(*detection);
    // A change in either process id or title lifts the hold.
    if (heldBack_ && *heldBack_ != key) {
        heldBack_.reset();
    }
    if (!mayStart || heldBack_) {
        return false;
    }
    started_ = key;
    return true;
}

void MeetingAutoStartGate::userStoppedAutoStartedCapture() {
    if (started_) {
        heldBack_ = started_;
        started_.reset();
    }
}

} // namespace qm::voice
