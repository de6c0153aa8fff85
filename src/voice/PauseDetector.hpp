#pragma once

// Finds the pauses in captured speech from its loudness, block by block, so that a recognition
// task can be restarted between words rather than in the middle of one. A block is a pause when
// ends four quiet blocks in a row (256 ms), quiet meaning about as quiet as the quietest block of
// the last two seconds (the room's noise) or quiet outright. Shorter quiet spells are as often a
// dip inside a word or a gap within a phrase, where a new task would start without the words
// before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::voice {

class PauseDetector {
public:
    // Takes the next block of 16 kHz samples; true when it is the fourth quiet block in a row
    // or later.
    bool isPause(std::span<const std::int16_t> block);

private:
    // Two seconds of 64 ms blocks.
    std::array<double, 32> recentLevels_{};
    std::size_t filled_ = 0;
    std::size_t next_ = 0;
    int quietInARow_ = 0;
};

} // namespace qm::voice
