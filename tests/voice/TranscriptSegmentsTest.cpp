/*
 * Checks that text from successive recognition tasks stays in spoken order even when the tasks
 * overlap, and that dictation states give the right status text. Text starts in the current
 * segment, passes through a slot keyed by task id when a restart leaves the old task finishing,
 * and ends in the finalized transcript. The live transcript joins these three, in reverse of that
 * path, with newlines.
 */
#include "voice/TranscriptSegments.hpp"

#include "voice/DictationState.hpp"

#include <gtest/gtest.h>

namespace qm::voice {
namespace {

TEST(TranscriptSegments, PartialResultsReplaceTheCurrentSegment) {
    TranscriptSegments segments;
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
    // A blank current segment adds neither text nor a trailing newline.
    segments.setCurrentSegment(" \n");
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
    // What the user said again is kept again.
    segments.setCurrentSegment(" okay ");
    segments.finalizeCurrentSegment();
    EXPECT_EQ(segments.finalizedTranscript(), "I said okay\nokay");
    EXPECT_EQ(segments.currentSegment(), "");
    segments.setCurrentSegment("I said okay");
    segments.finalizeCurrentSegment();
    EXPECT_EQ(segments.liveTranscript(), "I said okay\nokay\nI said okay");
    segments.clear();
    EXPECT_EQ(segments.liveTranscript(), "");
    EXPECT_EQ(segments.finalizedTranscript(), "");
}

TEST(TranscriptSegments, AFinishingTaskKeepsItsOwnSegmentUntilItsFinalResult) {
    TranscriptSegments segments;
    segments.setCurrentSegment("go forward");
    // Moves "go forward" into a slot for task 1 and empties the current segment, so the new task
    // can write there without overwriting the old one's words.
    segments.beginFinishing(1);
    EXPECT_TRUE(segments.isFinishing(1));
    EXPECT_EQ(segments.currentSegment(), "");
    segments.setCurrentSegment("and then");
    EXPECT_EQ(segments.liveTranscript(), "go forward\nand then");
    // The old task decodes the audio it still had: its words stay before the new task's.
    segments.setFinishingSegment(1, "go forward ten", false);
    EXPECT_EQ(segments.liveTranscript(), "go forward ten\nand then");
    EXPECT_EQ(segments.finalizedTranscript(), "");
    // The final flag moves the text out of the slot into the finalized transcript and ends the id,
    // which is why the later call for task 1 changes nothing.
    segments.setFinishingSegment(1, "go forward ten meters", true);
    EXPECT_FALSE(segments.isFinishing(1));
    EXPECT_EQ(segments.finalizedTranscript(), "go forward ten meters");
    EXPECT_EQ(segments.liveTranscript(), "go forward ten meters\nand then");
    segments.setFinishingSegment(1, "late", true);
    EXPECT_EQ(segments.liveTranscript(), "go forward ten meters\nand then")
        << "a finished task has no segment left";

    // Two restarts in a row whose tasks finish in the other order keep the spoken order.
    segments.beginFinishing(2);
    segments.setCurrentSegment("stop");
    segments.beginFinishing(3);
    // Task 3 is done first, but its text waits behind the open slot of task 2; finalizing it now
    // would put "stop here" before "and then turn".
    segments.setFinishingSegment(3, "stop here", true);
    EXPECT_EQ(segments.finalizedTranscript(), "go forward ten meters");
    // Closing the older slot releases both texts, oldest first.
    segments.setFinishingSegment(2, "and then turn", true);
    EXPECT_EQ(segments.finalizedTranscript(), "go forward ten meters\nand then turn\nstop here");

    // A stop ends a finishing segment with the text it has.
    segments.setCurrentSegment("left");
    segments.beginFinishing(4);
    segments.setCurrentSegment("right");
    // Finalizing also closes the open slot, and does so before the current segment: "left" comes
    // before "right" although task 4 gave no final result.
    segments.finalizeCurrentSegment();
    EXPECT_FALSE(segments.isFinishing(4));
    EXPECT_EQ(segments.liveTranscript(),
              "go forward ten meters\nand then turn\nstop here\nleft\nright");
}

TEST(DictationState, StatusTextsAndEquality) {
    EXPECT_EQ(statusText(DictationState::idle()), "Ready");
    EXPECT_EQ(statusText(DictationState::requestingPermission()), "Requesting permission");
    EXPECT_EQ(statusText(DictationState::listening()), "Listening");
    EXPECT_EQ(statusText(DictationState::processing()), "Processing");
    EXPECT_EQ(statusText(DictationState::failed("No sound")), "No sound");
    EXPECT_EQ(DictationState::failed("a"), DictationState::failed("a"));
    // Equality covers the message as well as the kind, so two failures with different reasons are
    // different states.
    EXPECT_NE(DictationState::failed("a"), DictationState::failed("b"));
    EXPECT_NE(DictationState::idle(), DictationState::processing());
}

} // namespace
} // namespace qm::voice
