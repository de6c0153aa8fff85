/*
 * Keeps the whole draft list as one settings value, so a save replaces what was stored before.
 */
#include "voice/ui/VoiceCaptureDraftStore.hpp"

#include "state/Settings.hpp"

namespace qm::voice {

std::vector<VoiceCaptureDraft> loadAllDrafts(const app::Settings& settings) {
    const auto stored = settings.text(voiceCaptureDraftsKey);
    if (!stored) {
        return {};
    }
    return decodeVoiceCaptureDrafts(stored->toStdString());
}

void saveAllDrafts(app::Settings& settings, const std::vector<VoiceCaptureDraft>& drafts) {
    std::string bytes;
    try {
        // Encoding comes before the settings are touched, so a failure leaves the earlier list in
        // place.
        bytes = encodeVoiceCaptureDrafts(drafts);
    } catch (const std::exception&) {
        return;
    }
    settings.setText(voiceCaptureDraftsKey, QString::fromStdString(bytes));
}

} // namespace qm::voice
