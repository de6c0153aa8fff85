#include "voice/PauseDetector.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qm::voice {
namespace {

// One 64 ms block at 16 kHz: room noise of about `noise` plus, when `voiced`, a loud vowel.
std::vector<std::int16_t> block(bool voiced, double noise, std::mt19937& random) {
    std::normal_distribution<double> hiss(0, noise);
    std::vector<std::int16_t> samples(1024);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double vowel = voiced ? 6000 * std::sin(double(index) * 2 * M_PI * 180 / 16000) : 0;
        samples[index] = static_cast<std::int16_t>(vowel + hiss(random));
    }
    return samples;
}

TEST(PauseDetector, TellsTheGapsBetweenWordsFromTheWords) {
    for (const double noise : {20.0, 400.0}) { // a quiet room and a noisy one
        std::mt19937 random(7);
        PauseDetector detector;
        EXPECT_FALSE(detector.isPause(block(false, noise, random))) << "one quiet block";
        for (int index = 0; index < 10; ++index) {
            EXPECT_TRUE(detector.isPause(block(false, noise, random))) << "silence " << noise;
        }
        // Words of five blocks with gaps of two, then words with one-block dips, four seconds.
        for (int index = 0; index < 63; ++index) {
            const bool voiced = index % 7 < 5;
            EXPECT_EQ(detector.isPause(block(voiced, noise, random)), index % 7 == 6)
                << "block " << index << " noise " << noise;
        }
        for (int index = 0; index < 60; ++index) {
            EXPECT_FALSE(detector.isPause(block(index % 6 != 5, noise, random)))
                << "a dip is no pause: block " << index << " noise " << noise;
        }
    }
}

} // namespace
} // namespace qm::voice
