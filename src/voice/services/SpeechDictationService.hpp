#pragma once

// The microphone as a live transcript: the default source of the sound server, recognised in
// segments; a rolling restart every 45 s (and a segment older than 50 s) begins a new segment at
// the next pause, and the finished ones are joined with newlines. Linux asks no permission for the
// microphone or speech recognition; a sound server that cannot be reached fails the start.

#include "voice/services/SpeechCaptureService.hpp"

#include <QTimer>

namespace qm::voice {

class SpeechDictationService : public SpeechCaptureService {
    Q_OBJECT

public:
    explicit SpeechDictationService(QObject* parent = nullptr);
    SpeechDictationService(Options options, std::chrono::milliseconds restartInterval,
                           QObject* parent = nullptr);

    // Outcome in state(): listening, or failed with the reason. Never throws.
    QCoro::Task<> start(std::string languageCode);
    // Ends the capture; the joined text stays in liveTranscript().
    StopResult stop();
    // Ends the capture and empties every text.
    void cancel();

private:
    void scheduleRollingRestart();
    void stopAudioOnly();
    void onRestartTick();
    void failed(const std::string& message) override;

    QTimer restartTimer_;
};

} // namespace qm::voice
