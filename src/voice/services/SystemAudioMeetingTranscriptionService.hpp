#pragma once

// What the other participants of a meeting say: the default sink's monitor (everything the
// computer plays) recognised in segments, a new one beginning only with the first block more
// than 50 s after the current task began. Linux asks no permission for system audio; a sound
// server that cannot be reached fails the start.

#include "voice/services/SpeechCaptureService.hpp"

namespace qm::voice {

class SystemAudioMeetingTranscriptionService : public SpeechCaptureService {
    Q_OBJECT

public:
    explicit SystemAudioMeetingTranscriptionService(QObject* parent = nullptr);
    explicit SystemAudioMeetingTranscriptionService(Options options, QObject* parent = nullptr);

    const std::string& permissionHint() const { return permissionHint_; }

    // Outcome in state(): listening, or failed with the reason. Never throws.
    QCoro::Task<> start(std::string languageCode);
    // Ends the capture; the joined text stays in liveTranscript().
    StopResult stop();

signals:
    void permissionHintChanged();

private:
    void stopCapture();
    void failed(const std::string& message) override;

    std::string permissionHint_ =
        "A running sound server (PulseAudio or PipeWire) is required to hear other participants.";
};

} // namespace qm::voice
