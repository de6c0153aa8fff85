/*
 * Runs a microphone dictation on top of the shared capture and task handling: start leads to
 * listening, stop returns the gathered text and cancel discards it. These three and failed each
 * begin a new operation, which abandons a start still waiting for its capture. While listening, a
 * timer asks for regular restarts, and the base class picks the moment for them.
 */
#include "voice/services/SpeechDictationService.hpp"

namespace qm::voice {

SpeechDictationService::SpeechDictationService(QObject* parent)
    : SpeechDictationService(Options{}, std::chrono::milliseconds(45'000), parent) {}

SpeechDictationService::SpeechDictationService(Options options,
                                               std::chrono::milliseconds restartInterval,
                                               QObject* parent)
    : SpeechCaptureService(audio::AudioSource::microphone, std::move(options), parent) {
    restartTimer_.setInterval(restartInterval);
    connect(&restartTimer_, &QTimer::timeout, this, &SpeechDictationService::onRestartTick);
}

QCoro::Task<> SpeechDictationService::start(std::string languageCode) {
    const std::uint64_t operation = beginOperation();
    setState(DictationState::requestingPermission());
    setLanguageCode(std::move(languageCode));
    // Linux asks no permission for the microphone or for speech recognition.
    stopAudioOnly();
    clearTexts();
    markStarted();
    // The task is made before the capture opens, so the first block accepted already has a task to
    // go to.
    if (!startRecognitionTask()) {
        co_return;
    }
    const bool opened = co_await openCapture(operation);
    // No state is set here: openCapture has set the failure, or a newer operation now decides the
    // state.
    if (!opened) {
        co_return;
    }
    setState(DictationState::listening());
    scheduleRollingRestart();
}

StopResult SpeechDictationService::stop() {
    beginOperation();
    const double duration = secondsSinceStart();
    setState(DictationState::processing());
    // Nothing waits for tasks still decoding; their latest text counts as final.
    finalizeCurrentSegment();
    stopAudioOnly();
    // Copied before idle is announced, so a slot that starts a new dictation on that signal cannot
    // empty the result.
    StopResult result{liveTranscript(), duration};
    setState(DictationState::idle());
    return result;
}

void SpeechDictationService::cancel() {
    beginOperation();
    stopAudioOnly();
    clearTexts();
    setState(DictationState::idle());
}

void SpeechDictationService::scheduleRollingRestart() {
    restartTimer_.start();
}

void SpeechDictationService::onRestartTick() {
    if (state().kind == DictationState::Kind::listening) {
        requestRestart();
    }
}

void SpeechDictationService::stopAudioOnly() {
    restartTimer_.stop();
    closeCapture();
    endRecognitionTask();
}

void SpeechDictationService::failed(const std::string& message) {
    beginOperation();
    setState(DictationState::failed(message));
    stopAudioOnly();
}

} // namespace qm::voice
