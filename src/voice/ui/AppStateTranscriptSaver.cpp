/*
 * Passes a transcript to the application state's companion capture and hands back the awaited
 * result.
 */
#include "voice/ui/AppStateTranscriptSaver.hpp"

#include "state/AppState.hpp"

namespace qm::voice {

AppStateTranscriptSaver::AppStateTranscriptSaver(app::AppState& state)
    : state_(&state) {}

QCoro::Task<bool> AppStateTranscriptSaver::save(std::string title, std::string content,
                                                std::string sourceType) {
    const QPointer<app::AppState> state = state_;
    if (state.isNull()) {
        // A state already destroyed counts as a failed save, so the controller keeps its text.
        co_return false;
    }
    auto capture = state->captureCompanionTranscript(std::move(title), std::move(content),
                                                     std::move(sourceType));
    const bool saved = co_await capture;
    co_return saved;
}

} // namespace qm::voice
