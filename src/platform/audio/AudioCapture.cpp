/*
 * Records 16-bit mono sound through PulseAudio's threaded main loop. The constructor connects a
 * context and then a stream, blocking until each is ready, and throws if either fails. From then
 * on the loop's thread gathers incoming bytes into blocks of fixed size and hands them to
 * onSamples, while a later failure goes to onError instead. Both handlers run on that thread with
 * the loop's lock held, so they should be quick and must not destroy the AudioCapture, because the
 * loop cannot be stopped from its own thread.
 */
#include "platform/audio/AudioCapture.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <cstring>

namespace qm::audio {
namespace {

std::string describe(AudioSource source, int error) {
    const std::string what = source == AudioSource::microphone
                                 ? "The microphone could not be opened"
                                 : "System audio could not be captured";
    return what + " (sound server: " + pa_strerror(error) +
           "). Make sure a sound server (PulseAudio or PipeWire) is running.";
}

// With one channel, a frame is a single 16-bit sample of two bytes.
constexpr std::size_t blockBytes = captureBlockFrames * sizeof(std::int16_t);

} // namespace

// Everything below the main loop's lock: the callbacks run on the loop's thread with it held.
struct AudioCapture::Connection {
    AudioSource source;
    // Called without a check, so it must be callable; onError may be empty.
    SampleHandler onSamples;
    ErrorHandler onError;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Set once the stream is up. Until then, errors are thrown by the constructor and samples wait
    // in pending.
    bool ready = false;
    bool reported = false;
    std::string pending; // bytes short of a whole block

    // Also runs when the constructor throws, so any of the three pointers may still be null.
    ~Connection() {
        if (loop == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(loop);
        if (stream != nullptr) {
            // The callbacks come off before disconnecting; otherwise the deliberate end would
            // reach streamChanged as a terminated stream and be reported as an error.
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        // Unlocked before stopping, because stop waits for the loop's thread, which needs the lock
        // to finish.
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // A lost server can fail both the context and the stream; only the first message gets through.
    void fail(const std::string& message) {
        if (ready && !reported && onError) {
            reported = true;
            onError(message);
        }
    }

    static void contextChanged(pa_context* changed, void* self) {
        auto& connection = *static_cast<Connection*>(self);
        const auto state = pa_context_get_state(changed);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            connection.fail(std::string("Audio capture stopped: ") +
                            pa_strerror(pa_context_errno(changed)));
        }
        // Wakes the constructor if it is waiting for this change.
        pa_threaded_mainloop_signal(connection.loop, 0);
    }

    static void streamChanged(pa_stream* changed, void* self) {
        auto& connection = *static_cast<Connection*>(self);
        const auto state = pa_stream_get_state(changed);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            connection.fail(std::string("Audio capture stopped: ") +
                            pa_strerror(pa_context_errno(connection.context)));
        }
        pa_threaded_mainloop_signal(connection.loop, 0);
    }

    static void readable(pa_stream* from, std::size_t, void* self) {
        auto& connection = *static_cast<Connection*>(self);
        while (pa_stream_readable_size(from) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(from, &data, &bytes) < 0) {
                return;
            }
            if (bytes == 0) {
                return;
            }
            if (data != nullptr) {
                connection.pending.append(static_cast<const char*>(data), bytes);
            } else {
                connection.pending.append(bytes, '\0'); // a hole: silence keeps the timing
            }
            // Releases the peeked fragment, data or hole alike; without it the next peek would
            // return the same one.
            pa_stream_drop(from);
        }
        // One read may complete several blocks or none; the remainder stays in pending for the
        // next call.
        while (connection.ready && connection.pending.size() >= blockBytes) {
            std::vector<std::int16_t> block(captureBlockFrames);
            std::memcpy(block.data(), connection.pending.data(), blockBytes);
            connection.pending.erase(0, blockBytes);
            connection.onSamples(std::move(block));
        }
    }
};

AudioCapture::AudioCapture(AudioSource source, SampleHandler onSamples, ErrorHandler onError)
    : connection_(std::make_unique<Connection>()) {
    auto& c = *connection_;
    c.source = source;
    c.onSamples = std::move(onSamples);
    c.onError = std::move(onError);
    c.loop = pa_threaded_mainloop_new();
    // If this throws, the already built connection_ is destroyed and frees the loop.
    if (c.loop == nullptr || pa_threaded_mainloop_start(c.loop) < 0) {
        throw AudioUnavailable(describe(source, PA_ERR_INTERNAL));
    }
    pa_threaded_mainloop_lock(c.loop);
    // Unlocks before throwing because ~Connection then stops the loop, which would hang while this
    // thread held the lock.
    const auto failWith = [&](int error) {
        pa_threaded_mainloop_unlock(c.loop);
        throw AudioUnavailable(describe(source, error));
    };
    c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), "Quillmere Companion");
    if (c.context == nullptr) {
        failWith(PA_ERR_INTERNAL);
    }
    pa_context_set_state_callback(c.context, &Connection::contextChanged, &c);
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        failWith(pa_context_errno(c.context));
    }
    // The wait gives up the lock so that the callbacks can run. The state is read again after each
    // wake-up, since steps between connecting and ready signal too.
    while (true) {
        const auto state = pa_context_get_state(c.context);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            failWith(pa_context_errno(c.context));
        }
        pa_threaded_mainloop_wait(c.loop);
    }

    const pa_sample_spec spec{PA_SAMPLE_S16LE, captureSampleRate, 1};
    c.stream =
        pa_stream_new(c.context, source == AudioSource::microphone ? "Dictation" : "Meeting audio",
                      &spec, nullptr);
    if (c.stream == nullptr) {
        failWith(pa_context_errno(c.context));
    }
    pa_stream_set_state_callback(c.stream, &Connection::streamChanged, &c);
    pa_stream_set_read_callback(c.stream, &Connection::readable, &c);
    pa_buffer_attr buffering{};
    // The largest value asks the server for its default.
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    buffering.tlength = static_cast<std::uint32_t>(-1);
    buffering.prebuf = static_cast<std::uint32_t>(-1);
    buffering.minreq = static_cast<std::uint32_t>(-1);
    // One block per fragment, so the first words reach the recognizer without a long buffer.
    buffering.fragsize = static_cast<std::uint32_t>(blockBytes);
    // Null selects the default source; the other name selects the monitor of the default output,
    // that is, the sound being played.
    const char* device = source == AudioSource::microphone ? nullptr : "@DEFAULT_MONITOR@";
    if (pa_stream_connect_record(c.stream, device, &buffering, PA_STREAM_ADJUST_LATENCY) < 0) {
        failWith(pa_context_errno(c.context));
    }
    while (true) {
        const auto state = pa_stream_get_state(c.stream);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            failWith(pa_context_errno(c.context));
        }
        pa_threaded_mainloop_wait(c.loop);
    }
    // Set while the lock is held, so no callback runs between the stream becoming ready and this
    // flag.
    c.ready = true;
    pa_threaded_mainloop_unlock(c.loop);
}

// Defined here because Connection is a complete type only in this source file, and unique_ptr
// needs that to delete it.
AudioCapture::~AudioCapture() = default;

} // namespace qm::audio
