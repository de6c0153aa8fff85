#pragma once

// Saves transcripts through the application state's companion-transcript capture; a save is
// done when the state's send succeeded.

#include "voice/ui/VoiceMeetingController.hpp"

#include <QPointer>

namespace qm::app {
class AppState;
}

namespace qm::voice {

class AppStateTranscriptSaver final : public TranscriptSaver {
public:
    explicit AppStateTranscriptSaver(app::AppState& state);
    QCoro::Task<bool> save(std::string title, std::string content, std::string sourceType) override;

private:
    QPointer<app::AppState> state_;
};

} // namespace qm::voice
