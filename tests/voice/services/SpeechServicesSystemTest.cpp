#include "support/audio/PulseAudioServer.hpp"
#include "support/audio/SpokenPassages.hpp"
#include "voice/services/EventLoop.hpp"
#include "voice/services/SpeechDictationService.hpp"
#include "voice/services/SystemAudioMeetingTranscriptionService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using testing::PulseAudioServer;
using testing::runEventsFor;
using testing::runEventsUntil;
using Kind = DictationState::Kind;

// The exact text expected from the recording. Transcripts are compared for equality, so an extra,
// missing or partial word keeps a wait going until its time limit.
const std::string spoken = "go forward ten meters";

// Plays into a sink on a thread of its own while the test runs the event loop.
class Player {
public:
    // The sink name and samples are moved into the thread, but the server is held by reference and
    // must outlive the player.
    Player(const PulseAudioServer& server, std::string sink, std::vector<std::int16_t> samples)
        : thread_([&server, sink = std::move(sink), samples = std::move(samples)] {
            server.play(sink, samples);
        }) {}
    // Blocks until playback has ended, without running events. A std::thread destroyed while still
    // joinable would end the process, so the join is required; the inner scopes in the tests mark
    // where this wait takes place.
    ~Player() { thread_.join(); }

private:
    std::thread thread_;
};

std::vector<std::int16_t> recording() {
    auto samples = testing::readRawSamples(testing::goForwardRecording());
    // One second of silence after the words gives the speech a clear end before the stream stops.
    const auto pause = testing::silence(1.0);
    samples.insert(samples.end(), pause.begin(), pause.end());
    return samples;
}

template <class Service>
bool becomesListening(Service& service) {
    // Looks for the listening state alone, so a start that fails is noticed only when the 15
    // seconds are over; callers print the state to show why.
    return runEventsUntil([&] { return service.state().kind == Kind::listening; }, 15s);
}

// One whole capture of the recording, so the service's model is loaded (and its decoder kept)
// before a test that depends on timing; on a loaded machine the first load takes seconds.
template <class Service>
void warmUp(Service& service, const PulseAudioServer& server, const char* sink) {
    auto starting = service.start("en-US");
    // A fatal assertion returns from this helper only, so the calling test goes on after a failed
    // warm-up, with the failure recorded.
    ASSERT_TRUE(becomesListening(service));
    {
        const Player player(server, sink, recording());
        ASSERT_TRUE(runEventsUntil([&] { return service.liveTranscript() == spoken; }, 40s));
    }
    // Ends the warm-up capture, so the test's own start() begins a fresh one and its segment
    // timing starts anew.
    service.stop();
}

// Every test gets a server of its own. Being a member, it is destroyed after the services and
// players, which are locals of the test body and still use it.
class SpeechServices : public ::testing::Test {
protected:
    void SetUp() override { testing::application(); }
    PulseAudioServer server;
};

TEST_F(SpeechServices, DictationRecognisesTheMicrophoneAndStopKeepsTheText) {
    SpeechDictationService dictation;
    EXPECT_EQ(dictation.state(), DictationState::idle());
    auto starting = dictation.start("en-US");
    ASSERT_TRUE(becomesListening(dictation)) << statusText(dictation.state());
    {
        const Player player(server, PulseAudioServer::microphoneSink, recording());
        EXPECT_TRUE(runEventsUntil([&] { return dictation.liveTranscript() == spoken; }, 40s))
            << dictation.liveTranscript();
    }
    // stop() returns the result at once, without the event loop running in between.
    const auto stopped = dictation.stop();
    EXPECT_EQ(stopped.text, spoken);
    EXPECT_GT(stopped.duration, 2.0);
    EXPECT_EQ(dictation.liveTranscript(), spoken);
    EXPECT_EQ(dictation.state(), DictationState::idle());
    // The server sees the stream close a little later than the service reports idle, so the count
    // is polled.
    EXPECT_TRUE(runEventsUntil([&] { return server.recordStreamCount() == 0; }, 3s));
    // stop() leaves the live transcript readable; cancel() is what discards it.
    dictation.cancel();
    EXPECT_EQ(dictation.liveTranscript(), "");
}

TEST_F(SpeechServices, MeetingCaptureHearsTheMicrophoneAndSystemAudioAtOnce) {
    SpeechDictationService dictation;
    SystemAudioMeetingTranscriptionService system;
    EXPECT_NE(system.permissionHint().find("sound server"), std::string::npos);
    auto own = dictation.start("en-US");
    auto others = system.start("en-US");
    ASSERT_TRUE(becomesListening(dictation));
    ASSERT_TRUE(becomesListening(system)) << statusText(system.state());
    // One record stream per service: the microphone for dictation, the computer's output for
    // system audio.
    EXPECT_EQ(server.recordStreamCount(), 2);
    {
        // Both players run at the same time on separate threads, so each service has to recognise
        // its own source while the other is busy.
        const Player microphone(server, PulseAudioServer::microphoneSink, recording());
        const Player speakers(server, PulseAudioServer::speakersSink, recording());
        EXPECT_TRUE(runEventsUntil(
            [&] {
                // Both transcripts must be right in the same check; one that was right and then
                // changed would not pass.
                return dictation.liveTranscript() == spoken && system.liveTranscript() == spoken;
            },
            40s))
            << dictation.liveTranscript() << " / " << system.liveTranscript() << " states "
            << statusText(dictation.state()) << " / " << statusText(system.state()) << " streams "
            << server.recordStreamCount();
    }
    EXPECT_EQ(dictation.stop().text, spoken);
    EXPECT_EQ(system.stop().text, spoken);
    EXPECT_EQ(system.permissionHint(), "Capturing computer audio for other participants.");
    EXPECT_TRUE(runEventsUntil([&] { return server.recordStreamCount() == 0; }, 3s));
}

TEST_F(SpeechServices, RollingRestartsGatherSegmentsJoinedWithNewlines) {
    // Long enough that a loaded machine has loaded the model and heard the words before the
    // first restart.
    SpeechDictationService dictation({}, 8000ms);
    warmUp(dictation, server, PulseAudioServer::microphoneSink);
    auto starting = dictation.start("en-US");
    ASSERT_TRUE(becomesListening(dictation));
    const auto started = std::chrono::steady_clock::now();
    {
        const Player player(server, PulseAudioServer::microphoneSink, recording());
        ASSERT_TRUE(runEventsUntil([&] { return dictation.liveTranscript() == spoken; }, 10s));
    }
    // The restart at 8 s closes the first segment.
    ASSERT_TRUE(
        runEventsUntil([&] { return dictation.segments().finalizedTranscript() == spoken; }, 10s));
    EXPECT_EQ(dictation.segments().currentSegment(), "");
    ASSERT_LT(std::chrono::steady_clock::now() - started, 12s);
    {
        const Player player(server, PulseAudioServer::microphoneSink, recording());
        EXPECT_TRUE(runEventsUntil(
            [&] { return dictation.liveTranscript() == spoken + "\n" + spoken; }, 10s))
            << dictation.liveTranscript();
    }
    // Said twice, kept twice.
    EXPECT_EQ(dictation.stop().text, spoken + "\n" + spoken);
}

TEST_F(SpeechServices, ARestartDueMidWordWaitsForThePauseAndKeepsEveryWord) {
    // The restart falls due about 1.4 s into the recording, in the middle of its words (spoken
    // from 0.5 s to 2.3 s): the old task must hear the word out and keep its text.
    SpeechDictationService dictation({}, 4000ms);
    warmUp(dictation, server, PulseAudioServer::microphoneSink);
    auto starting = dictation.start("en-US");
    ASSERT_TRUE(becomesListening(dictation));
    runEventsFor(2600ms);
    {
        const Player player(server, PulseAudioServer::microphoneSink, recording());
        runEventsFor(4000ms);
    }
    const auto text = dictation.stop().text;
    std::string words = text;
    std::replace(words.begin(), words.end(), '\n', ' ');
    EXPECT_EQ(words, spoken) << text;
}

TEST_F(SpeechServices, RestartsFallingMidSpeechLoseNoWords) {
    // The LibriVox passages read on without a long pause, a restart due every 7 s: each falls
    // in the middle of speech, waits for the next pause, and the old task's words are kept.
    const auto passages = testing::librivoxPassages();
    SpeechDictationService dictation({}, 7000ms);
    warmUp(dictation, server, PulseAudioServer::microphoneSink);
    auto starting = dictation.start("en-US");
    ASSERT_TRUE(becomesListening(dictation));
    {
        auto samples = passages.samples;
        const auto pause = testing::silence(1.5);
        samples.insert(samples.end(), pause.begin(), pause.end());
        const auto playing = std::chrono::milliseconds(samples.size() / 16);
        const Player player(server, PulseAudioServer::microphoneSink, std::move(samples));
        // The last task's words are decoded by the end of the pause.
        runEventsFor(playing + 500ms);
    }
    const auto text = dictation.stop().text;
    // Each restart may wait up to 4 s for its pause, so the 26 s hold at least two (at about
    // 7–11 s and 14–22 s); a third comes only when the pauses fall early.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 2) << "segments: " << text;
    // About a third of the words are wrong without any restart (see the recognizer's test).
    EXPECT_LE(testing::wordErrorRate(passages.words, text), 0.36) << text;
}

TEST_F(SpeechServices, SystemAudioBeginsANewSegmentByAge) {
    // Here a segment is closed once it is 8 seconds old, set through the options and not through a
    // second constructor argument as for dictation.
    SystemAudioMeetingTranscriptionService system({.maximumSegmentAge = 8000ms});
    warmUp(system, server, PulseAudioServer::speakersSink);
    auto starting = system.start("en-US");
    ASSERT_TRUE(becomesListening(system));
    {
        const Player player(server, PulseAudioServer::speakersSink, recording());
        ASSERT_TRUE(runEventsUntil([&] { return system.liveTranscript() == spoken; }, 10s));
    }
    // The words were heard before the segment reached its age limit, so they are still in the
    // running segment and nothing is finished yet.
    EXPECT_EQ(system.segments().finalizedTranscript(), "");
    EXPECT_TRUE(
        runEventsUntil([&] { return system.segments().finalizedTranscript() == spoken; }, 10s));
    // The sentence moved from the running segment to the finished text and is returned once,
    // neither lost nor doubled.
    EXPECT_EQ(system.stop().text, spoken);
}

TEST_F(SpeechServices, StopWhileAStartIsOpeningItsCaptureCancelsThatStart) {
    SpeechDictationService dictation;
    SystemAudioMeetingTranscriptionService system;
    auto own = dictation.start("en-US");
    auto others = system.start("en-US");
    // No events have run since start(), so both services are certain to be in the middle of
    // opening when stop() is called. Running the loop first would make the test depend on timing.
    EXPECT_EQ(dictation.state(), DictationState::requestingPermission());
    EXPECT_EQ(system.state(), DictationState::requestingPermission());
    dictation.stop();
    system.stop();
    // Gives the abandoned starts time to finish opening; one that ignored the stop would show up
    // as a state other than idle.
    runEventsFor(1500ms);
    EXPECT_EQ(dictation.state(), DictationState::idle());
    EXPECT_EQ(system.state(), DictationState::idle());
    EXPECT_TRUE(runEventsUntil([&] { return server.recordStreamCount() == 0; }, 3s))
        << "the abandoned starts leave no stream open";
}

TEST_F(SpeechServices, AStartWhileCapturingReplacesTheCaptureWithoutASecondStream) {
    SpeechDictationService dictation;
    SystemAudioMeetingTranscriptionService system;
    auto first = dictation.start("en-US");
    auto firstSystem = system.start("en-US");
    ASSERT_TRUE(becomesListening(dictation));
    ASSERT_TRUE(becomesListening(system));
    // The first capture is not stopped beforehand: start() itself has to retire it.
    auto second = dictation.start("en-US");
    auto secondSystem = system.start("en-US");
    auto third = dictation.start("en-US"); // supersedes the second while it opens
    ASSERT_TRUE(becomesListening(dictation));
    ASSERT_TRUE(becomesListening(system));
    // Only the newest capture of each service stays open.
    EXPECT_TRUE(runEventsUntil([&] { return server.recordStreamCount() == 2; }, 3s))
        << server.recordStreamCount();
    {
        const Player player(server, PulseAudioServer::microphoneSink, recording());
        // Shows that the surviving dictation capture is really connected to the recogniser and not
        // just marked as listening.
        EXPECT_TRUE(runEventsUntil([&] { return dictation.liveTranscript() == spoken; }, 40s))
            << dictation.liveTranscript();
    }
    dictation.cancel();
    system.stop();
    EXPECT_TRUE(runEventsUntil([&] { return server.recordStreamCount() == 0; }, 3s));
}

TEST_F(SpeechServices, NothingAStoppedTaskReportsLaterReachesTheTranscript) {
    SpeechDictationService dictation;
    auto starting = dictation.start("en-US");
    ASSERT_TRUE(becomesListening(dictation));
    // Declared in the test's own scope, not an inner one, so that stop() and cancel() happen
    // without first waiting for playback to end.
    const Player player(server, PulseAudioServer::microphoneSink, recording());
    // Stop in the middle of the words, while partial results are still coming.
    ASSERT_TRUE(runEventsUntil([&] { return !dictation.liveTranscript().empty(); }, 40s));
    const auto stopped = dictation.stop();
    // Two seconds for late results to arrive. The comparison is with the text stop() returned, not
    // the full sentence, because where the words are cut off varies from run to run.
    runEventsFor(2000ms);
    EXPECT_EQ(dictation.liveTranscript(), stopped.text);
    EXPECT_EQ(dictation.state(), DictationState::idle());
    dictation.cancel();
    // The same check after cancel(): a late result must not refill the cleared transcript.
    runEventsFor(500ms);
    EXPECT_EQ(dictation.liveTranscript(), "");
}

TEST_F(SpeechServices, AMissingModelFailsTheStartWithoutCapturing) {
    // 45 seconds between restarts is longer than the waits below, so no rolling restart can
    // interfere with the failed state.
    SpeechDictationService dictation({.modelFolder = "/nonexistent/qm-model"}, 45000ms);
    SystemAudioMeetingTranscriptionService system({.modelFolder = "/nonexistent/qm-model"});
    auto own = dictation.start("en-US");
    auto others = system.start("en-US");
    const auto unavailable = DictationState::failed("Speech recognition is not available.");
    EXPECT_TRUE(runEventsUntil(
        [&] { return dictation.state() == unavailable && system.state() == unavailable; }, 10s))
        << statusText(dictation.state()) << " / " << statusText(system.state());
    EXPECT_TRUE(runEventsUntil([&] { return server.recordStreamCount() == 0; }, 3s));
    // Read again after the wait for the streams: the failure stays visible and does not fall back
    // to idle.
    EXPECT_EQ(dictation.state(), unavailable);
}

// Uses no fixture, so no server is started and the application has to be created here.
TEST(SpeechServicesWithoutServer, AnUnreachableSoundServerFailsWithAClearReason) {
    testing::application();
    // PulseAudio clients take the server address from PULSE_SERVER; this one names a socket in a
    // folder that does not exist. It must be set before the services start.
    const testing::ScopedVariable server("PULSE_SERVER", "unix:/nonexistent/qm-no-socket");
    SpeechDictationService dictation;
    SystemAudioMeetingTranscriptionService system;
    auto own = dictation.start("en-US");
    auto others = system.start("fr-FR");
    EXPECT_TRUE(runEventsUntil(
        [&] {
            return dictation.state().kind == Kind::failed && system.state().kind == Kind::failed;
        },
        10s));
    EXPECT_NE(dictation.state().message.find("sound server"), std::string::npos)
        << dictation.state().message;
    EXPECT_NE(system.state().message.find("sound server"), std::string::npos);
    // The hint must not claim that computer audio is being captured when the start failed.
    EXPECT_EQ(system.permissionHint().find("Capturing"), std::string::npos);
}

} // namespace
} // namespace qm::voice
