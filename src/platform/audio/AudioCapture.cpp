#include "platform/audio/AudioCapture.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace qm::audio {
namespace {

struct SimpleDeleter {
    void operator()(pa_simple* simple) const { pa_simple_free(simple); }
};

std::string describe(AudioSource source, int error) {
    const std::string what = source == AudioSource::microphone
                                 ? "The microphone could not be opened"
                                 : "System audio could not be captured";
    return what + " (sound server: " + pa_strerror(error) +
           "). Make sure a sound server (PulseAudio or PipeWire) is running.";
}

} // namespace

struct AudioCapture::Stream {
    std::unique_ptr<pa_simple, SimpleDeleter> simple;
};

AudioCapture::AudioCapture(AudioSource source, SampleHandler onSamples, ErrorHandler onError)
    : stream_(std::make_unique<Stream>())
    , onSamples_(std::move(onSamples))
    , onError_(std::move(onError)) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, captureSampleRate, 1};
    pa_buffer_attr buffering{};
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.tlength = static_cast<std::uint32_t>(-1);
    buffering.prebuf = static_cast<std::uint32_t>(-1);
    buffering.minreq = static_cast<std::uint32_t>(-1);
    // One block per fragment, so the first words reach the recognizer without a long buffer.
    buffering.fragsize = static_cast<std::uint32_t>(captureBlockFrames * sizeof(std::int16_t));
    const char* device = source == AudioSource::microphone ? nullptr : "@DEFAULT_MONITOR@";
    const char* streamName = source == AudioSource::microphone ? "Dictation" : "Meeting audio";
    int error = 0;
    stream_->simple.reset(pa_simple_new(nullptr, "Quillmere Companion", PA_STREAM_RECORD, device,
                                        streamName, &spec, nullptr, &buffering, &error));
    if (!stream_->simple) {
        throw AudioUnavailable(describe(source, error));
    }
    reader_ = std::thread([this] { run(); });
}

AudioCapture::~AudioCapture() {
    stopping_.store(true);
    if (reader_.joinable()) {
        reader_.join();
    }
}

void AudioCapture::run() {
    while (!stopping_.load()) {
        std::vector<std::int16_t> block(captureBlockFrames);
        int error = 0;
        if (pa_simple_read(stream_->simple.get(), block.data(), block.size() * sizeof(std::int16_t),
                           &error) < 0) {
            if (!stopping_.load() && onError_) {
                onError_(std::string("Audio capture stopped: ") + pa_strerror(error));
            }
            return;
        }
        if (stopping_.load()) {
            return;
        }
        onSamples_(std::move(block));
    }
}

} // namespace qm::audio
