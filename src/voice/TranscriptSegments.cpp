/*
 * A segment moves one way: it is current, then finishing under its task's number, then part of the
 * finished text. After each such step publish rebuilds the live text from all three, so the live
 * text is never edited in place. finalizeCurrentSegment takes everything still open straight to
 * the finished text, and clear empties all of it at once.
 */
#include "voice/TranscriptSegments.hpp"

#include "platform/text/Unicode.hpp"

#include <algorithm>

namespace qm::voice {
namespace {

void join(std::string& text, std::string_view segment) {
    const std::string trimmed = text::trimmed(segment);
    if (trimmed.empty()) {
        return;
    }
    if (!text.empty()) {
        text += '\n';
    }
    text += trimmed;
}

} // namespace

void TranscriptSegments::setCurrentSegment(std::string_view text) {
    current_ = std::string(text);
    publish();
}

void TranscriptSegments::beginFinishing(std::uint64_t task) {
    finishing_.push_back({task, std::move(current_), false});
    // A moved-from string has no guaranteed content, so this is what makes the new current segment
    // empty.
    current_.clear();
    publish();
}

bool TranscriptSegments::isFinishing(std::uint64_t task) const {
    return std::any_of(finishing_.begin(), finishing_.end(),
                       [&](const Finishing& each) { return each.task == task && !each.done; });
}

void TranscriptSegments::setFinishingSegment(std::uint64_t task, std::string_view text,
                                             bool isFinal) {
    for (auto& each : finishing_) {
        if (each.task == task && !each.done) {
            each.text = std::string(text);
            each.done = isFinal;
        }
    }
    foldFinished();
    publish();
}

void TranscriptSegments::finalizeCurrentSegment() {
    for (const auto& each : finishing_) {
        join(finalized_, each.text);
    }
    // With the entries gone, isFinishing turns false for their tasks and later results for them
    // find no segment.
    finishing_.clear();
    if (!text::trimmed(current_).empty()) {
        join(finalized_, current_);
        current_.clear();
    }
    publish();
}

void TranscriptSegments::foldFinished() {
    // In order: a segment finished before an earlier one waits for it.
    auto end = finishing_.begin();
    // With tasks 1 and 2 finishing, a final result for 2 only marks it done; once 1 is done too,
    // both are joined, 1 first.
    while (end != finishing_.end() && end->done) {
        join(finalized_, end->text);
        ++end;
    }
    finishing_.erase(finishing_.begin(), end);
}

void TranscriptSegments::publish() {
    live_ = finalized_;
    for (const auto& each : finishing_) {
        join(live_, each.text);
    }
    join(live_, current_);
}

void TranscriptSegments::clear() {
    finalized_.clear();
    finishing_.clear();
    current_.clear();
    live_.clear();
}

} // namespace qm::voice
