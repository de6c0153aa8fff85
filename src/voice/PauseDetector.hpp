#pragma once

// Finds the pauses in captured speech from its loudness, block by block, so that a recognition
// task can be restarted between words rather than in the middle of one. A block is a pause when
// follows another quiet block, quiet meaning about as quiet as the quietest block of the last
// two seconds (the room's noise, or the gap between two words) or quiet outright. A single quiet
// block (64 ms) is as often a dip inside a word as a gap between two.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::voice {

class PauseDetector {
public:
    // Takes the next block of 16 kHz samples; true when it ends a pause of two quiet blocks.
    bool isPause(std::span<const std::int16_t> block);

private:
    // Two seconds of 64 ms blocks.
    std::array<double, 32> recentLevels_{};
    std::size_t filled_ = 0;
    std::size_t next_ = 0;
    bool lastWasQuiet_ = false;
};

} // namespace qm::voice
