// Word errors at rolling restarts: the five LibriVox passages of Debian's pocketsphinx-testdata
// (28 s, 71 words, read back to back) played in real time into the microphone of a private
// PulseAudio (tests/support/audio) and dictated through SpeechDictationService, without a
// restart and with one due every 7 s and every 3 s. Prints the word error rate of each (the
// mean over `rounds`, default 2), the number of segments and the difference to no restart.
//   qm_voice_restart_bench [rounds]

#include "BenchOutput.hpp"
#include "support/audio/PulseAudioServer.hpp"
#include "support/audio/SpokenPassages.hpp"
#include "voice/services/SpeechDictationService.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Kind = qm::voice::DictationState::Kind;

template <class Condition>
bool runUntil(Condition done, std::chrono::milliseconds timeout) {
    const auto deadline = qm::bench::Clock::now() + timeout;
    while (!done()) {
        if (qm::bench::Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One dictation of the passages; its text.
std::string dictate(qm::voice::SpeechDictationService& dictation,
                    const qm::testing::PulseAudioServer& server,
                    const std::vector<std::int16_t>& samples) {
    auto starting = dictation.start("en-US");
    if (!runUntil([&] { return dictation.state().kind == Kind::listening; }, 20s)) {
        std::fprintf(stderr, "dictation did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(300ms);
    std::thread player(
        [&] { server.play(qm::testing::PulseAudioServer::microphoneSink, samples); });
    runUntil([] { return false; }, std::chrono::milliseconds(samples.size() / 16) + 500ms);
    player.join();
    return dictation.stop().text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const qm::testing::PulseAudioServer server;
    const auto passages = qm::testing::librivoxPassages();
    auto samples = passages.samples;
    const auto pause = qm::testing::silence(1.5);
    samples.insert(samples.end(), pause.begin(), pause.end());
    qm::bench::print("restart.audio_s",
                     qm::bench::fixed(double(passages.samples.size()) / 16000, 1));
    qm::bench::print("restart.words", std::to_string(passages.words.size()));

    double without = 0;
    for (const auto& [name, interval] : {std::pair{"none", std::chrono::milliseconds(3'600'000)},
                                         std::pair{"every7s", std::chrono::milliseconds(7000)},
                                         std::pair{"every3s", std::chrono::milliseconds(3000)}}) {
        qm::voice::SpeechDictationService dictation({}, interval);
        double sum = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::string text = dictate(dictation, server, samples);
            const double rate = qm::testing::wordErrorRate(passages.words, text);
            sum += rate;
            const std::string key =
                std::string("restart.") + name + ".round" + std::to_string(round);
            qm::bench::print(key + ".wer_percent", qm::bench::fixed(100 * rate, 1));
            qm::bench::print(key + ".segments",
                             std::to_string(1 + std::count(text.begin(), text.end(), '\n')));
            std::string oneLine = text;
            std::replace(oneLine.begin(), oneLine.end(), '\n', '|');
            qm::bench::print(key + ".text", oneLine);
        }
        const double mean = 100 * sum / rounds;
        qm::bench::print(std::string("restart.") + name + ".wer_percent",
                         qm::bench::fixed(mean, 1));
        if (std::string(name) == "none") {
            without = mean;
        } else {
            qm::bench::print(std::string("restart.") + name + ".points_above_none",
                             qm::bench::fixed(mean - without, 1));
        }
    }
    return 0;
}
