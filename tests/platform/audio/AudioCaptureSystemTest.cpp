/*
 * Plays a square wave into the sinks of a test PulseAudio server and checks what each capture
 * delivers, then how a capture fails when the server cannot be reached or goes away. Handlers
 * store samples and errors in a Collected under its mutex, and the tests read them from their own
 * thread. Each Collected is declared before the capture that uses it, so it outlives the handlers
 * pointing into it.
 */
#include "platform/audio/AudioCapture.hpp"
#include "support/audio/PulseAudioServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm::audio {
namespace {

using testing::PulseAudioServer;

// Samples a capture delivered, and its error, gathered across its thread.
struct Collected {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int16_t> samples;
    std::optional<std::string> error;

    // The handler holds a pointer to this object, so the object must stay in place until the
    // capture is gone.
    AudioCapture::SampleHandler onSamples() {
        return [this](std::vector<std::int16_t> block) {
            const std::lock_guard lock(mutex);
            samples.insert(samples.end(), block.begin(), block.end());
            changed.notify_all();
        };
    }
    AudioCapture::ErrorHandler onError() {
        return [this](const std::string& message) {
            const std::lock_guard lock(mutex);
            error = message;
            changed.notify_all();
        };
    }
    int peak() {
        const std::lock_guard lock(mutex);
        // Held as int because a sample of -32768 has the magnitude 32768, which 16 bits cannot
        // hold.
        int loudest = 0;
        for (const auto sample : samples) {
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
        return loudest;
    }
};

// At 16000 samples a second, tone(0.5) gives 8000 samples: 0 to 7 are high, 8 to 15 low, sixteen
// to a cycle.
std::vector<std::int16_t> tone(double seconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t index = 0; index < samples.size(); ++index) {
        samples[index] = (index / 8) % 2 == 0 ? 8000 : -8000; // a 1 kHz square wave
    }
    return samples;
}

TEST(AudioCapture, MicrophoneHearsTheDefaultSourceAndSystemAudioTheDefaultSinkMonitor) {
    PulseAudioServer server;
    Collected microphone;
    Collected system;
    {
        const AudioCapture micCapture(AudioSource::microphone, microphone.onSamples(),
                                      microphone.onError());
        const AudioCapture systemCapture(AudioSource::systemAudio, system.onSamples(),
                                         system.onError());
        server.play(PulseAudioServer::microphoneSink, tone(0.5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Half the tone's amplitude of 8000, which leaves room for some loss on the way while
        // silence stays far below.
        EXPECT_GT(microphone.peak(), 4000);
        // This has to be checked before the speakers play: it shows that the system capture does
        // not pick up the microphone.
        EXPECT_LT(system.peak(), 100) << "nothing played to the speakers yet";
        server.play(PulseAudioServer::speakersSink, tone(0.5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_GT(system.peak(), 4000);
    }
    // Both captures ended with the block above, so an ordinary stop must not be reported as an
    // error either.
    EXPECT_FALSE(microphone.error);
    EXPECT_FALSE(system.error);
    // peak() locks the same mutex, so it cannot be called from here on.
    const std::lock_guard lock(microphone.mutex);
    // That is 12800 samples, or 0.8 seconds, more than the 8000 of the tone, so the capture has to
    // deliver the silence around it too.
    EXPECT_GE(microphone.samples.size(), 16000u * 8 / 10);
}

TEST(AudioCapture, AnUnreachableServerFailsTheStartWithAReadableReason) {
    const testing::ScopedVariable server("PULSE_SERVER", "unix:/nonexistent/qm-no-such-socket");
    Collected collected;
    try {
        AudioCapture capture(AudioSource::microphone, collected.onSamples(), collected.onError());
        FAIL() << "expected AudioUnavailable";
    } catch (const AudioUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find("sound server"), std::string::npos)
            << error.what();
    }
}

TEST(AudioCapture, AServerThatGoesAwayEndsTheCaptureWithAnError) {
    PulseAudioServer server;
    Collected collected;
    const AudioCapture capture(AudioSource::microphone, collected.onSamples(), collected.onError());
    server.stop();
    std::unique_lock lock(collected.mutex);
    // The predicate is tested before waiting, so an error that arrived before the lock was taken
    // is not missed. Waiting releases the mutex, which the error handler needs to store its
    // message.
    EXPECT_TRUE(collected.changed.wait_for(lock, std::chrono::seconds(10),
                                           [&] { return collected.error.has_value(); }));
}

} // namespace
} // namespace qm::audio
