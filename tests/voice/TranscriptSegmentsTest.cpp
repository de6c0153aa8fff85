/*
 * Feeds segments in the order a recogniser delivers them, partial texts first and then a finalize
 * call, and checks the live and finished texts after each step. The last test covers the values of
 * DictationState.
 */
#include "voice/TranscriptSegments.hpp"

#include "voice/DictationState.hpp"

#include <gtest/gtest.h>

namespace qm::voice {
namespace {

TEST(TranscriptSegments, PartialResultsReplaceTheCurrentSegment) {
    TranscriptSegments segments;
    // Each partial is the whole segment so far, so setting one replaces the last instead of adding
    // to it.
    for (const char* partial : {"hello", "hello there", "hello there friend"}) {
        segments.setCurrentSegment(partial);
    }
    EXPECT_EQ(segments.currentSegment(), "hello there friend");
    EXPECT_EQ(segments.liveTranscript(), "hello there friend");
}

TEST(TranscriptSegments, LiveTextJoinsFinishedSegmentsAndTheTrimmedCurrentOne) {
    TranscriptSegments segments;
    segments.setCurrentSegment("First part");
    segments.finalizeCurrentSegment();
    segments.setCurrentSegment("  second part ");
    EXPECT_EQ(segments.liveTranscript(), "First part\nsecond part");
    segments.setCurrentSegment(" \n");
    // A current segment of white space adds nothing, not even the joining line break.
    EXPECT_EQ(segments.liveTranscript(), "First part");
}

TEST(TranscriptSegments, FinalizingBlankOrRepeatedSegments) {
    TranscriptSegments segments;
    segments.setCurrentSegment("I said okay");
    segments.finalizeCurrentSegment();
    segments.setCurrentSegment("   ");
    segments.finalizeCurrentSegment();
    EXPECT_EQ(segments.finalizedTranscript(), "I said okay");
    EXPECT_EQ(segments.currentSegment(), "   ") << "a blank segment is not cleared";
    segments.setCurrentSegment(" okay ");
    segments.finalizeCurrentSegment();
    EXPECT_EQ(segments.finalizedTranscript(), "I said okay");
    EXPECT_EQ(segments.currentSegment(), "");
    segments.setCurrentSegment("next");
    segments.finalizeCurrentSegment();
    // A new text after a skipped repeat is joined with a single line break, so the skipped one
    // leaves no gap.
    EXPECT_EQ(segments.liveTranscript(), "I said okay\nnext");
    segments.clear();
    EXPECT_EQ(segments.liveTranscript(), "");
    EXPECT_EQ(segments.finalizedTranscript(), "");
}

TEST(DictationState, StatusTextsAndEquality) {
    EXPECT_EQ(statusText(DictationState::idle()), "Ready");
    EXPECT_EQ(statusText(DictationState::requestingPermission()), "Requesting permission");
    EXPECT_EQ(statusText(DictationState::listening()), "Listening");
    EXPECT_EQ(statusText(DictationState::processing()), "Processing");
    // A failure has no fixed text: its own message is shown, and the message also counts when two
    // failures are compared.
    EXPECT_EQ(statusText(DictationState::failed("No sound")), "No sound");
    EXPECT_EQ(DictationState::failed("a"), DictationState::failed("a"));
    EXPECT_NE(DictationState::failed("a"), DictationState::failed("b"));
    EXPECT_NE(DictationState::idle(), DictationState::processing());
}

} // namespace
} // namespace qm::voice
