#pragma once

// Speech recognition over PocketSphinx with Debian's US English model: a recognizer made for a
// locale hands out recognition tasks; a task is fed audio (16 kHz mono signed 16-bit) from any
// thread, decodes it on a thread of its own and reports the text recognised so far after each
// block that changed it (partial results replace each other), then a final result once its
// audio has ended. Only the US English model is installed, so every locale uses it.
//
// A recognizer keeps the decoders its finished tasks used, so a rolling restart does not load
// the model again; several streams may share one recognizer, each task decoding with a decoder
// of its own. Destroying the recognizer cancels its tasks, waits for their threads and gives the
// freed memory back to the system.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::speech {

// Where Debian's pocketsphinx-en-us puts its model.
std::filesystem::path defaultModelFolder();

struct RecognitionResult {
    std::string text; // everything the task recognised so far
    bool isFinal = false;
};

// Called on the task's thread: a result, or an error text (then nothing follows).
using ResultHandler =
    std::function<void(std::optional<RecognitionResult> result, std::optional<std::string> error)>;

class RecognitionTask {
public:
    ~RecognitionTask(); // cancels
    RecognitionTask(const RecognitionTask&) = delete;
    RecognitionTask& operator=(const RecognitionTask&) = delete;

    // Queues audio; ignored once the audio has ended or the task was cancelled.
    void append(std::vector<std::int16_t> samples);
    // No more audio: the queued audio is decoded and a final result reported.
    void endAudio();
    // The same as endAudio.
    void finish() { endAudio(); }
    // Stops at once; no result or error is reported after this returns.
    void cancel();

    struct State;

private:
    friend class SpeechRecognizer;
    explicit RecognitionTask(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

class SpeechRecognizer {
public:
    // `localeIdentifier` such as "en-US"; any locale falls back to the installed model.
    explicit SpeechRecognizer(std::string localeIdentifier,
                              std::filesystem::path modelFolder = defaultModelFolder());
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    const std::string& localeIdentifier() const noexcept { return locale_; }

    // Whether the model's files are there.
    bool isAvailable() const;

    // Loads a decoder in the background (when the model is there), so the first task starts
    // recognising at once instead of after the model has loaded (about a second). Does nothing
    // when one is loaded and unused, or being loaded.
    void prepare();

    // A new task reporting through `handler`. The decoder is made (or reused) on the task's
    // thread; a model that does not load is reported as an error.
    std::unique_ptr<RecognitionTask> recognitionTask(ResultHandler handler);

    class Engine;

private:
    std::string locale_;
    std::unique_ptr<Engine> engine_;
};

} // namespace qm::speech
