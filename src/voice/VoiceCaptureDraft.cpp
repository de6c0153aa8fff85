/*
 * Converts drafts to and from stored JSON and keeps the list bounded. Encoding and decoding go
 * through the draft's own toJson and fromJson, so the two must agree on every key.
 */
#include "voice/VoiceCaptureDraft.hpp"

namespace qm::voice {

// Every field is required, so adding one here makes lists stored without it decode as empty.
VoiceCaptureDraft VoiceCaptureDraft::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<vault::Uuid>("id"),
        .title = reader.required<std::string>("title"),
        .rawText = reader.required<std::string>("rawText"),
        .formattedText = reader.required<std::string>("formattedText"),
        .sourceType = reader.required<std::string>("sourceType"),
        .createdAt = reader.required<time::LocalDate>("createdAt"),
    };
}

json::Value VoiceCaptureDraft::toJson() const {
    return json::ObjectWriter()
        .set("id", id)
        .set("title", title)
        .set("rawText", rawText)
        .set("formattedText", formattedText)
        .set("sourceType", sourceType)
        .set("createdAt", createdAt)
        .take();
}

std::string encodeVoiceCaptureDrafts(const std::vector<VoiceCaptureDraft>& drafts) {
    return json::dump(json::encode(drafts));
}

std::vector<VoiceCaptureDraft> decodeVoiceCaptureDrafts(std::string_view bytes) {
    try {
        return json::decodeText<std::vector<VoiceCaptureDraft>>(bytes);
    } catch (const std::exception&) {
        // Unreadable as a whole: the drafts screen shows none.
        return {};
    }
}

void insertNewestDraft(std::vector<VoiceCaptureDraft>& drafts, VoiceCaptureDraft draft) {
    drafts.insert(drafts.begin(), std::move(draft));
    // The list must already be newest first, as dates are not compared: with 20 drafts the insert
    // makes 21 and the last is cut.
    if (drafts.size() > maximumVoiceCaptureDrafts) {
        drafts.resize(maximumVoiceCaptureDrafts);
    }
}

} // namespace qm::voice
