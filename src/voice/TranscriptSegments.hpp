#pragma once

// The text of one speech capture, gathered in segments: the finished segments joined with
// newlines, plus the latest result of the recognition task under way.

#include <string>
#include <string_view>

namespace qm::voice {

class TranscriptSegments {
public:
    const std::string& finalizedTranscript() const { return finalized_; }
    const std::string& currentSegment() const { return current_; }
    // The finished segments plus the current one, as publishing builds it.
    const std::string& liveTranscript() const { return live_; }

    // A recognition result: it replaces the current segment, then the live text is rebuilt.
    void setCurrentSegment(std::string_view text);

    // Ends the current segment: its trimmed text joins the finished ones (unless they already
    // end with it); a blank segment changes nothing.
    void finalizeCurrentSegment();

    void clear();

private:
    void publish();

    std::string finalized_;
    std::string current_;
    std::string live_;
};

} // namespace qm::voice
