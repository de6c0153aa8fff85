#include "support/audio/SpokenPassages.hpp"

#include "platform/files/Files.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace qm::testing {
namespace {

const std::filesystem::path librivoxFolder = "/usr/share/pocketsphinx/test/data/librivox";

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        value |= std::uint32_t(static_cast<unsigned char>(bytes[at + index])) << (8 * index);
    }
    return value;
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace

std::vector<std::int16_t> readWavSamples(const std::filesystem::path& file) {
    const std::string bytes = files::readFile(file);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        throw std::runtime_error("not a WAV file: " + file.string());
    }
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = littleEndian32(bytes, at + 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const std::size_t length = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            std::vector<std::int16_t> samples(length);
            std::memcpy(samples.data(), bytes.data() + at + 8, length * 2);
            return samples;
        }
        at += 8 + size + (size % 2);
    }
    throw std::runtime_error("no data in " + file.string());
}

SpokenPassages librivoxPassages() {
    SpokenPassages passages;
    std::istringstream ids(files::readFile(librivoxFolder / "fileids"));
    for (std::string id; ids >> id;) {
        const auto samples = readWavSamples(librivoxFolder / (id + ".wav"));
        passages.samples.insert(passages.samples.end(), samples.begin(), samples.end());
    }
    // "<s> words </s> (id)" per line, in the same order.
    std::istringstream lines(files::readFile(librivoxFolder / "transcription"));
    for (std::string line; std::getline(lines, line);) {
        for (auto& word : wordsOf(line.substr(0, line.find('(')))) {
            if (word != "<s>" && word != "</s>") {
                passages.words.push_back(std::move(word));
            }
        }
    }
    return passages;
}

double wordErrorRate(const std::vector<std::string>& reference, std::string_view hypothesis) {
    const auto heard = wordsOf(hypothesis);
    std::vector<std::size_t> previous(heard.size() + 1);
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t column = 0; column <= heard.size(); ++column) {
        previous[column] = column;
    }
    for (std::size_t line = 1; line <= reference.size(); ++line) {
        row[0] = line;
        for (std::size_t column = 1; column <= heard.size(); ++column) {
            const std::size_t substitution =
                previous[column - 1] + (reference[line - 1] == heard[column - 1] ? 0 : 1);
            row[column] = std::min({substitution, previous[column] + 1, row[column - 1] + 1});
        }
        std::swap(previous, row);
    }
    return reference.empty() ? 0.0 : double(previous[heard.size()]) / double(reference.size());
}

} // namespace qm::testing
