#pragma once

// The voice drafts in the settings file, under "QuillmereCompanion.voiceCaptureDrafts": the JSON
// list as the key's text. Reading an absent or unreadable value gives no drafts; a list that
// cannot be written is not stored. Neither reports anything.

#include "voice/VoiceCaptureDraft.hpp"

#include <vector>

namespace qm::app {
class Settings;
}

namespace qm::voice {

std::vector<VoiceCaptureDraft> loadAllDrafts(const app::Settings& settings);
void saveAllDrafts(app::Settings& settings, const std::vector<VoiceCaptureDraft>& drafts);

} // namespace qm::voice
