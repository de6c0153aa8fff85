// How soon recognised words reach the published state of the speech services, with the
// microphone and system audio captured at once through a private PulseAudio (the test fixture
// of tests/support/audio): goforward.raw ("go forward ten meters", 2.8 s) is played into both
// the microphone's sink and the speakers, in six rounds (three cold, three warm). For each round it
// prints the time from the start of playback to the first partial result, and from the end of the
// recording's audio to the moment both services publish the whole sentence, plus the process CPU
// share while capturing. The recording's first word is spoken from 0.5 s to 0.65 s, its last ends
// at about 2.3 s of its 2.8 s. First, three probes time the sound path alone (a capture of the
// microphone, no recognition).

#include "platform/audio/AudioCapture.hpp"
#include "support/audio/PulseAudioServer.hpp"
#include "voice/services/SpeechDictationService.hpp"
#include "voice/services/SystemAudioMeetingTranscriptionService.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

template <class Condition>
bool runUntil(Condition done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qm::testing::PulseAudioServer server;
    const auto words = qm::testing::readRawSamples(qm::testing::goForwardRecording());
    const auto audioLength = std::chrono::duration<double>(double(words.size()) / 16000.0);
    const std::string sentence = "go forward ten meters";

    // The sound path alone: when the first loud block of the recording (its first word begins
    // 0.5 s in) reaches a capture of the microphone, three times.
    for (int probe = 0; probe < 3; ++probe) {
        std::mutex mutex;
        std::optional<Clock::time_point> loud;
        qm::audio::AudioCapture capture(
            qm::audio::AudioSource::microphone,
            [&](std::vector<std::int16_t> block) {
                const auto peak = *std::max_element(block.begin(), block.end());
                const std::lock_guard lock(mutex);
                if (!loud && peak > 3000) {
                    loud = Clock::now();
                }
            },
            [](const std::string&) {});
        std::this_thread::sleep_for(300ms);
        const auto played = Clock::now();
        server.play(qm::testing::PulseAudioServer::microphoneSink, words);
        const std::lock_guard lock(mutex);
        if (loud) {
            std::printf("bench.latency.probe%d.sound_path_s=%.3f\n", probe,
                        std::chrono::duration<double>(*loud - played).count() - 0.5);
        }
    }

    double worstFirst = 0;
    double worstWhole = 0;
    const double cpuBefore = cpuSeconds();
    const auto captureBegin = Clock::now();
    for (int round = 0; round < 6; ++round) {
        qm::voice::SpeechDictationService dictation;
        qm::voice::SystemAudioMeetingTranscriptionService system;
        auto own = dictation.start("en-US");
        auto others = system.start("en-US");
        using Kind = qm::voice::DictationState::Kind;
        if (!runUntil(
                [&] {
                    return dictation.state().kind == Kind::listening &&
                           system.state().kind == Kind::listening;
                },
                20s)) {
            std::fprintf(stderr, "services did not start\n");
            return 1;
        }
        // Cold rounds play 0.5 s after the start, while the services' model may still be
        // loading (they begin loading it when they are made); warm rounds 3 s after.
        const bool warm = round >= 3;
        std::this_thread::sleep_for(warm ? 3000ms : 500ms);
        const auto played = Clock::now();
        std::thread microphone(
            [&] { server.play(qm::testing::PulseAudioServer::microphoneSink, words); });
        std::thread speakers(
            [&] { server.play(qm::testing::PulseAudioServer::speakersSink, words); });
        runUntil([&] { return !dictation.liveTranscript().empty(); }, 10s);
        const double first = std::chrono::duration<double>(Clock::now() - played).count();
        const bool whole = runUntil(
            [&] {
                return dictation.liveTranscript() == sentence &&
                       system.liveTranscript() == sentence;
            },
            10s);
        const double afterWords =
            std::chrono::duration<double>(Clock::now() - played - audioLength).count();
        microphone.join();
        speakers.join();
        std::printf("bench.latency.round%d.%s.first_partial_after_playback_start_s=%.3f\n", round,
                    warm ? "warm" : "cold", first);
        std::printf("bench.latency.round%d.%s.whole_sentence_after_audio_end_s=%.3f%s\n", round,
                    warm ? "warm" : "cold", afterWords, whole ? "" : " (not recognised)");
        if (warm) {
            worstFirst = std::max(worstFirst, first);
            worstWhole = std::max(worstWhole, afterWords);
        }
        dictation.stop();
        system.stop();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - captureBegin).count();
    std::printf("bench.latency.warm.worst_first_partial_s=%.3f\n", worstFirst);
    std::printf("bench.latency.warm.worst_whole_sentence_after_audio_end_s=%.3f\n", worstWhole);
    std::printf("bench.latency.cpu_share_of_one_core=%.3f\n", (cpuSeconds() - cpuBefore) / wall);
    return 0;
}
