#include "voice/PauseDetector.hpp"

#include <algorithm>
#include <cmath>

namespace qm::voice {
namespace {

// Root mean square, in sample units.
double levelOf(std::span<const std::int16_t> block) {
    if (block.empty()) {
        return 0;
    }
    double sum = 0;
    for (const std::int16_t sample : block) {
        sum += double(sample) * double(sample);
    }
    return std::sqrt(sum / double(block.size()));
}

// About -50 dBFS: no speech is this quiet.
constexpr double quietOutright = 100;
// Within 6 dB of the quietest recent block.
constexpr double nearTheQuietest = 2;
// 256 ms: the gaps between sentences and clauses, not those within a phrase.
constexpr int quietBlocksOfAPause = 4;

} // namespace

bool PauseDetector::isPause(std::span<const std::int16_t> block) {
    const double level = levelOf(block);
    recentLevels_[next_] = level;
    next_ = (next_ + 1) % recentLevels_.size();
    filled_ = std::min(filled_ + 1, recentLevels_.size());
    const double quietest = *std::min_element(
        recentLevels_.begin(), recentLevels_.begin() + static_cast<std::ptrdiff_t>(filled_));
    const bool quiet = level <= quietOutright || level <= quietest * nearTheQuietest;
    quietInARow_ = quiet ? quietInARow_ + 1 : 0;
    return quietInARow_ >= quietBlocksOfAPause;
}

} // namespace qm::voice
