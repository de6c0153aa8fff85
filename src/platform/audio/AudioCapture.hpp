#pragma once

// Sound capture from the sound server (PulseAudio, or PipeWire's pulse server): 16 kHz mono
// signed 16-bit samples, from the default source (the microphone) or from the default sink's
// monitor (what the computer plays: the other participants of a call).
//
// An AudioCapture is connected and recording once its constructor returns; libpulse's threaded
// main loop, a thread of the capture's own, reads and hands each block of samples to the
// caller's function there. Destroying it closes the stream and ends that thread at once. The
// server is the one libpulse finds by itself ($PULSE_SERVER, then the user's session server).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::audio {

inline constexpr std::uint32_t captureSampleRate = 16000;
// Samples per block handed over: 64 ms.
inline constexpr std::size_t captureBlockFrames = 1024;

enum class AudioSource { microphone, systemAudio };

// The sound server or the source cannot be reached; what() says so for a user.
class AudioUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioCapture {
public:
    // Called on the capture thread, one block at a time, in order.
    using SampleHandler = std::function<void(std::vector<std::int16_t> samples)>;
    // Called on the capture thread, at most once, when reading fails; nothing follows it.
    using ErrorHandler = std::function<void(const std::string& message)>;

    // Connects, opens the stream and starts reading. Throws AudioUnavailable.
    AudioCapture(AudioSource source, SampleHandler onSamples, ErrorHandler onError);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    struct Connection;

private:
    std::unique_ptr<Connection> connection_;
};

} // namespace qm::audio
