#pragma once

// A stopped dictation or meeting capture kept on this computer, and the stored form of the
// draft list: the UTF-8 bytes of one compact JSON array, newest first.

#include "platform/json/Json.hpp"
#include "platform/time/Time.hpp"
#include "vault/Uuid.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::voice {

struct VoiceCaptureDraft {
    vault::Uuid id;
    std::string title;
    std::string rawText;
    std::string formattedText;
    std::string sourceType; // "MEETING" or "DICTATION"
    time::LocalDate createdAt;

    bool operator==(const VoiceCaptureDraft&) const = default;

    static VoiceCaptureDraft fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// The settings key the list is stored under.
inline constexpr std::string_view voiceCaptureDraftsKey = "QuillmereCompanion.voiceCaptureDrafts";

// How many drafts the list keeps.
inline constexpr std::size_t maximumVoiceCaptureDrafts = 20;

// The stored bytes of the whole list. Throws (an nlohmann::json exception) only for text that
// is not UTF-8; the callers then store nothing.
std::string encodeVoiceCaptureDrafts(const std::vector<VoiceCaptureDraft>& drafts);

// The list the bytes hold; empty when they are not an array of complete drafts (the list
// fails as a whole).
std::vector<VoiceCaptureDraft> decodeVoiceCaptureDrafts(std::string_view bytes);

// Puts `draft` at the front and keeps the newest maximumVoiceCaptureDrafts.
void insertNewestDraft(std::vector<VoiceCaptureDraft>& drafts, VoiceCaptureDraft draft);

} // namespace qm::voice
