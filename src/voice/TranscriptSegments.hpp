#pragma once

// The text of one speech capture, gathered in segments: the finished segments joined with
// newlines, then the segments of recognition tasks that a restart asked to finish (each keeps
// changing until its task's final result), then the latest result of the task under way.
// Every segment a task produced is kept, also one that repeats the text before it: the user may
// well have said it twice. Results of tasks that are no longer running are told apart by the
// caller and never reach here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::voice {

class TranscriptSegments {
public:
    const std::string& finalizedTranscript() const { return finalized_; }
    const std::string& currentSegment() const { return current_; }
    // The finished segments, the finishing ones and the current one, trimmed, the blank ones
    // left out, joined with newlines.
    const std::string& liveTranscript() const { return live_; }

    // A result of the task under way: it replaces the current segment.
    void setCurrentSegment(std::string_view text);

    // A restart: the current segment becomes the segment of `task`, which is finishing.
    void beginFinishing(std::uint64_t task);
    bool isFinishing(std::uint64_t task) const;
    // A result of the finishing `task`; its final one finishes the segment.
    void setFinishingSegment(std::uint64_t task, std::string_view text, bool isFinal);

    // Ends every segment as it stands now (the finishing ones with their latest text, then the
    // current one): they join the finished text. A blank current segment is left as it is.
    void finalizeCurrentSegment();

    void clear();

private:
    struct Finishing {
        std::uint64_t task = 0;
        std::string text;
        bool done = false;
    };

    void foldFinished();
    void publish();

    std::string finalized_;
    std::vector<Finishing> finishing_;
    std::string current_;
    std::string live_;
};

} // namespace qm::voice
