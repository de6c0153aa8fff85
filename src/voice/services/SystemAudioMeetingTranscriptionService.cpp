/*
 * Transcribes the computer's own sound output through the shared capture service. Unlike dictation
 * it opens the capture first and makes the recognition task afterwards, and it has no restart
 * timer, so segments change only by the age check on incoming blocks. The stop and failure paths
 * begin a new operation, which makes a start that is still opening its capture give up.
 */
#include "voice/services/SystemAudioMeetingTranscriptionService.hpp"

namespace qm::voice {

SystemAudioMeetingTranscriptionService::SystemAudioMeetingTranscriptionService(QObject* parent)
    : SystemAudioMeetingTranscriptionService(Options{}, parent) {}

SystemAudioMeetingTranscriptionService::SystemAudioMeetingTranscriptionService(Options options,
                                                                               QObject* parent)
    : SpeechCaptureService(audio::AudioSource::systemAudio, std::move(options), parent) {}

QCoro::Task<> SystemAudioMeetingTranscriptionService::start(std::string languageCode) {
    const std::uint64_t operation = beginOperation();
    setLanguageCode(std::move(languageCode));
    setState(DictationState::requestingPermission());
    // A capture still running from an earlier start ends first: never two streams at once.
    stopCapture();
    clearTexts();
    markStarted();
    // Linux asks no permission for speech recognition or for system audio.
    const bool opened = co_await openCapture(operation);
    if (!opened) {
        co_return;
    }
    // Compared first so that the signal is sent only once: after the first successful opening the
    // text no longer changes.
    if (permissionHint_ != "Capturing computer audio for other participants.") {
        permissionHint_ = "Capturing computer audio for other participants.";
        emit permissionHintChanged();
    }
    // The capture is already running here, so it must be closed by hand; the state has been set to
    // failed by then.
    if (!startRecognitionTask()) {
        closeCapture();
        co_return;
    }
    setState(DictationState::listening());
}

StopResult SystemAudioMeetingTranscriptionService::stop() {
    beginOperation();
    const double duration = secondsSinceStart();
    setState(DictationState::processing());
    finalizeCurrentSegment();
    stopCapture();
    StopResult result{liveTranscript(), duration};
    setState(DictationState::idle());
    return result;
}

void SystemAudioMeetingTranscriptionService::stopCapture() {
    endRecognitionTask();
    closeCapture();
}

void SystemAudioMeetingTranscriptionService::failed(const std::string& message) {
    // Without a new operation number, a start still waiting for its capture could later replace
    // the failure with listening.
    beginOperation();
    setState(DictationState::failed(message));
    stopCapture();
}

} // namespace qm::voice
