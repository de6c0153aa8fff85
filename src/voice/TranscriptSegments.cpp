/*
 * Rebuilds the live text after each change from the finished text and the current segment, which
 * is stored untrimmed and trimmed only when joined.
 */
#include "voice/TranscriptSegments.hpp"

#include "platform/text/Unicode.hpp"

namespace qm::voice {

void TranscriptSegments::setCurrentSegment(std::string_view text) {
    current_ = std::string(text);
    publish();
}

void TranscriptSegments::publish() {
    const std::string segment = text::trimmed(current_);
    if (finalized_.empty()) {
        live_ = segment;
    } else if (segment.empty()) {
        live_ = finalized_;
    } else {
        live_ = finalized_ + "\n" + segment;
    }
}

void TranscriptSegments::finalizeCurrentSegment() {
    const std::string segment = text::trimmed(current_);
    if (segment.empty()) {
        return;
    }
    // With "a\nb" finished, a further "b" is not appended, yet the current segment is still
    // cleared and the live text reset.
    if (finalized_.empty()) {
        finalized_ = segment;
    } else if (!std::string_view(finalized_).ends_with(segment)) {
        finalized_ += "\n" + segment;
    }
    current_.clear();
    live_ = finalized_;
}

void TranscriptSegments::clear() {
    finalized_.clear();
    current_.clear();
    live_.clear();
}

} // namespace qm::voice
