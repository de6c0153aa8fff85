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

TEST(PauseDetector, TellsPausesBetweenPhrasesFromDipsWithinThem) {
    for (const double noise : {20.0, 400.0}) { // a quiet room and a noisy one
        std::mt19937 random(7);
        PauseDetector detector;
        for (int index = 0; index < 3; ++index) {
            EXPECT_FALSE(detector.isPause(block(false, noise, random))) << "quiet " << index;
        }
        for (int index = 0; index < 10; ++index) {
            EXPECT_TRUE(detector.isPause(block(false, noise, random))) << "silence " << noise;
        }
        // Phrases of eight blocks with gaps of five, for five seconds: the gap's fourth quiet
        // block on is a pause.
        for (int index = 0; index < 78; ++index) {
            const int at = index % 13;
            EXPECT_EQ(detector.isPause(block(at < 8, noise, random)), at >= 11)
                << "block " << index << " noise " << noise;
        }
        // Dips of up to three blocks between words are none.
        for (int index = 0; index < 64; ++index) {
            const int at = index % 8;
            EXPECT_FALSE(detector.isPause(block(at < 5, noise, random)))
                << "dip: block " << index << " noise " << noise;
        }
    }
}

} // namespace
} // namespace qm::voice
