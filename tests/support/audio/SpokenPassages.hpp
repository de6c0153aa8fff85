#pragma once

// Real read speech with its transcription, for recognition tests and benchmarks: the five
// LibriVox passages of Debian's pocketsphinx-testdata ("Sense and Sensibility", 16 kHz mono,
// about 28 s and 71 words together), and the word error rate of a recognised text.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

struct SpokenPassages {
    std::vector<std::int16_t> samples; // the passages back to back
    std::vector<std::string> words;    // what is said, lower case
};

SpokenPassages librivoxPassages();

// The samples of a 16-bit PCM WAV file (its "data" chunk).
std::vector<std::int16_t> readWavSamples(const std::filesystem::path& file);

// Words substituted, deleted and inserted (a word-level edit distance) over the reference's
// length; the hypothesis is split at whitespace and compared in lower case.
double wordErrorRate(const std::vector<std::string>& reference, std::string_view hypothesis);

} // namespace qm::testing
