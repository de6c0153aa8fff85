#pragma once

// What the dictation and system-audio services share: a sound capture (platform/audio) feeding
// the current recognition task (platform/speech), the transcript gathered in segments, and the
// published state. Every member is used on the GUI thread; capture blocks and recognizer
// reports arrive there one queued call each.
//
// A restart is made at the first pause after it falls due (or after a short bounded wait for
// one), so that no word is cut in two; the old task is asked to finish: it decodes the audio it
// still holds and its final text is kept in a segment of its own. A block from a capture that
// has been stopped, and a result from a task that has reported its final text or that a stop or
// cancel has ended, are dropped. A start that is still opening its capture is abandoned by a
// stop, a cancel or a newer start.

#include "platform/audio/AudioCapture.hpp"
#include "platform/speech/SpeechRecognizer.hpp"
#include "voice/DictationState.hpp"
#include "voice/PauseDetector.hpp"
#include "voice/TranscriptSegments.hpp"
#include "voice/services/MainThreadRelay.hpp"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::voice {

struct StopResult {
    std::string text;
    double duration = 0; // seconds
};

class SpeechCaptureService : public QObject {
    Q_OBJECT

public:
    struct Options {
        // A new segment begins with the first block more than this after the task began.
        std::chrono::milliseconds maximumSegmentAge = std::chrono::milliseconds(50'000);
        // How long a restart that fell due waits for a pause before it is made anyway.
        std::chrono::milliseconds maximumWaitForPause = std::chrono::milliseconds(4'000);
        std::filesystem::path modelFolder = speech::defaultModelFolder();
        // The recognizer to share with other services (one model in memory); none: a
        // recognizer of the service's own over `modelFolder`.
        std::shared_ptr<speech::SpeechRecognizer> recognizer{};
    };

    ~SpeechCaptureService() override;

    const DictationState& state() const { return state_; }
    const std::string& liveTranscript() const { return segments_.liveTranscript(); }
    const TranscriptSegments& segments() const { return segments_; }
    const std::string& languageCode() const { return languageCode_; }

signals:
    void stateChanged();
    void liveTranscriptChanged();

protected:
    SpeechCaptureService(audio::AudioSource source, Options options, QObject* parent);

    using Clock = std::chrono::steady_clock;

    void setState(DictationState state);
    void setLanguageCode(std::string code) { languageCode_ = std::move(code); }
    void clearTexts();
    void finalizeCurrentSegment();
    void markStarted() { startedAt_ = Clock::now(); }
    double secondsSinceStart() const;

    // A new start, stop or cancel: any start still opening its capture is abandoned.
    std::uint64_t beginOperation() { return ++operation_; }
    bool isCurrentOperation(std::uint64_t operation) const { return operation == operation_; }

    // Makes a new task (every locale uses the one installed model); false, with the state
    // failed("Speech recognition is not available."), when no model is there.
    bool startRecognitionTask();
    // The current task is asked to finish in a segment of its own; the next task starts.
    void restartRecognitionTask();
    // A restart is due: it is made at the first pause in the audio, or once the wait is over.
    void requestRestart();
    // Ends the current task and those still finishing; nothing they report afterwards is used.
    void endRecognitionTask();

    // Opens the capture off the GUI thread. True when it runs; false when it failed (the state
    // is then failed with its reason) or when a newer operation superseded `operation`.
    QCoro::Task<bool> openCapture(std::uint64_t operation);
    bool hasCapture() const { return capture_ != nullptr; }
    // Stops the capture (its thread ends off the GUI thread); later blocks from it are dropped.
    void closeCapture();

    // A recognizer or capture failure: the state says so, and the subclass stops its audio.
    virtual void failed(const std::string& message) = 0;

private:
    void onAudio(std::uint64_t capture, const std::vector<std::int16_t>& samples);
    void onRecognition(std::uint64_t task, const std::optional<speech::RecognitionResult>& result,
                       const std::optional<std::string>& error);
    void onFinishingRecognition(std::uint64_t task,
                                const std::optional<speech::RecognitionResult>& result,
                                const std::optional<std::string>& error);
    void onCaptureError(std::uint64_t capture, const std::string& message);

    audio::AudioSource source_;
    Options options_;
    std::shared_ptr<MainThreadRelay> relay_;
    DictationState state_;
    TranscriptSegments segments_;
    std::string languageCode_ = "en-US";
    Clock::time_point startedAt_ = Clock::now();
    Clock::time_point sessionStartedAt_ = Clock::now();
    std::uint64_t operation_ = 0;

    std::shared_ptr<speech::SpeechRecognizer> recognizer_;
    std::unique_ptr<speech::RecognitionTask> task_;
    std::uint64_t taskId_ = 0;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<speech::RecognitionTask>>> finishing_;
    std::optional<Clock::time_point> restartDueSince_;
    PauseDetector pauses_;
    std::uint64_t nextTaskId_ = 0;
    std::shared_ptr<audio::AudioCapture> capture_;
    std::uint64_t captureId_ = 0;
    std::uint64_t nextCaptureId_ = 0;
};

} // namespace qm::voice
