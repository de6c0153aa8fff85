/*
 * Drives VoiceMeetingController with its real services: recorded speech is played into sinks of a
 * test sound server, comes back as transcript text, and the tests read the controller's title,
 * texts and drafts. The fixture holds the server, a settings file in a temporary folder and a
 * saver whose answer the test picks; makeController joins them and reports the screen as appeared.
 * Starts and recognition finish while events run, so tests wait on a condition before they check.
 * Windows for meeting detection come from a virtual X display or an empty snapshot.
 */
#include "state/Settings.hpp"
#include "support/audio/PulseAudioServer.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"
#include "voice/services/EventLoop.hpp"
#include "voice/ui/VoiceCaptureDraftStore.hpp"
#include "voice/ui/VoiceMeetingController.hpp"

#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using testing::PulseAudioServer;
using testing::runEventsFor;
using testing::runEventsUntil;

const std::string spoken = "go forward ten meters";

// The workspace inbox as the test decides: each save answers `succeeds`.
class ScriptedSaver final : public TranscriptSaver {
public:
    QCoro::Task<bool> save(std::string title, std::string content,
                           std::string sourceType) override {
        // Recorded before the answer is given, so failed attempts count too: one failure followed
        // by one success leaves two entries.
        saved.push_back({std::move(title), std::move(content), std::move(sourceType)});
        co_return succeeds;
    }
    bool succeeds = true;
    std::vector<std::array<std::string, 3>> saved;
};

// Plays the recording into one sink on its own thread, leaving the test's thread free to run
// events meanwhile. The destructor joins, so the end of the enclosing scope waits until playing is
// over.
class Player {
public:
    // The server is captured by reference and must outlive the player; the sink name is moved into
    // the thread's own lambda.
    Player(const PulseAudioServer& server, std::string sink)
        : thread_([&server, sink = std::move(sink)] {
            auto samples = testing::readRawSamples(testing::goForwardRecording());
            // One second of silence follows the words, so the sound does not break off right at
            // the last one.
            const auto pause = testing::silence(1.0);
            samples.insert(samples.end(), pause.begin(), pause.end());
            server.play(sink, samples);
        }) {}
    ~Player() { thread_.join(); }

private:
    std::thread thread_;
};

MeetingAutoDetector::WindowSource sourceFor(const std::string& display) {
    // The returned function shares ownership of the session, so one display connection serves all
    // its calls and lives as long as the function or a copy of it.
    auto session = std::make_shared<desktop::DesktopSession>(display);
    return [session] {
        return DesktopSnapshot{session->onScreenWindows(), session->activeWindow()};
    };
}

class VoiceScreenLogic : public ::testing::Test {
protected:
    VoiceScreenLogic() {
        testing::application();
        settings = std::make_unique<app::Settings>(
            QString::fromStdString((folder.path() / "settings.ini").string()));
        saver = std::make_shared<ScriptedSaver>();
    }

    std::unique_ptr<VoiceMeetingController>
    makeController(MeetingAutoDetector::WindowSource windows = nullptr) {
        // Without a window source the detector sees an empty desktop, so no capture can start by
        // detection in such a test.
        VoiceMeetingController::Services services{
            std::make_unique<SpeechDictationService>(),
            std::make_unique<SystemAudioMeetingTranscriptionService>(),
            std::make_unique<MeetingAutoDetector>(
                windows ? windows : [] { return DesktopSnapshot{}; }, 200ms)};
        auto controller =
            std::make_unique<VoiceMeetingController>(*settings, saver, std::move(services));
        // With the watch flag already stored as on, this call is what starts the detector; the
        // test of the persisted toggles relies on it.
        controller->appeared();
        return controller;
    }

    bool capturing(const VoiceMeetingController& controller) {
        // A start can complete after toggleRecording has returned, so this runs events until it
        // has. On timeout it gives false, which callers assert on.
        return runEventsUntil([&] { return controller.isCapturing(); }, 15s);
    }

    // Waits until the editor shows the words of the capture under way.
    bool heard(const VoiceMeetingController& controller, const std::string& transcript) {
        // Compares the whole transcript, headings included, so partial recognition keeps it
        // waiting until the 40 seconds are over.
        return runEventsUntil([&] { return controller.transcript() == transcript; }, 40s);
    }

    // Members are destroyed in reverse order, so the settings object goes before the folder its
    // file lies in. Controllers are locals of the tests and are gone before either.
    testing::TempFolder folder{"qm-voice-screen"};
    PulseAudioServer server;
    std::unique_ptr<app::Settings> settings;
    std::shared_ptr<ScriptedSaver> saver;
};

TEST_F(VoiceScreenLogic, ADictationBecomesADraftAndAFailedSaveKeepsTheText) {
    auto screen = makeController();
    screen->toggleRecording(false, std::nullopt);
    ASSERT_TRUE(capturing(*screen));
    {
        const Player player(server, PulseAudioServer::microphoneSink);
        ASSERT_TRUE(heard(*screen, spoken)) << screen->transcript();
    }
    EXPECT_EQ(screen->formattedTranscript(), "Go forward ten meters.");
    // The second toggle stops the capture. The checks below run no events first, so the final text
    // and the stored draft must be in place when the call returns.
    screen->toggleRecording(false, std::nullopt);
    EXPECT_FALSE(screen->isCapturing());
    EXPECT_EQ(screen->transcript(), spoken);
    ASSERT_EQ(screen->localDrafts().size(), 1u);
    const auto draft = screen->localDrafts().front();
    EXPECT_EQ(draft.title, "Dictated note");
    EXPECT_EQ(draft.sourceType, "DICTATION");
    EXPECT_EQ(draft.formattedText, "Go forward ten meters.");
    EXPECT_EQ(loadAllDrafts(*settings), screen->localDrafts()) << "stored at once";

    screen->setTitle("Directions");
    saver->succeeds = false;
    // The task is kept in a variable while events run, which gives the save time to answer and the
    // controller time to act on it.
    auto failing = screen->saveToQuillmere();
    runEventsFor(100ms);
    ASSERT_EQ(saver->saved.size(), 1u);
    EXPECT_EQ(saver->saved[0],
              (std::array<std::string, 3>{"Directions", "Go forward ten meters.", "DICTATION"}));
    EXPECT_EQ(screen->formattedTranscript(), "Go forward ten meters.") << "nothing is lost";
    EXPECT_EQ(screen->title(), "Directions");

    saver->succeeds = true;
    auto saving = screen->saveToQuillmere();
    runEventsFor(100ms);
    EXPECT_EQ(saver->saved.size(), 2u);
    EXPECT_EQ(screen->formattedTranscript(), "");
    EXPECT_EQ(screen->title(), "");
    EXPECT_EQ(screen->localDrafts().size(), 1u) << "the saved text stays among the drafts";
}

TEST_F(VoiceScreenLogic, ALoadedMeetingDraftTakesNoOtherCapturesSystemAudio) {
    auto screen = makeController();
    screen->toggleRecording(true, std::nullopt);
    // Waits for both services by name, since speech played before one of them listens would be
    // missing from its half of the transcript.
    ASSERT_TRUE(runEventsUntil(
        [&] {
            return screen->dictation().state().kind == DictationState::Kind::listening &&
                   screen->systemAudio().state().kind == DictationState::Kind::listening;
        },
        15s));
    const std::string meeting = "You:\n" + spoken + "\n\nOther participants:\n" + spoken;
    {
        const Player microphone(server, PulseAudioServer::microphoneSink);
        const Player speakers(server, PulseAudioServer::speakersSink);
        ASSERT_TRUE(heard(*screen, meeting)) << screen->transcript();
    }
    screen->toggleRecording(true, std::nullopt);
    EXPECT_EQ(screen->transcript(), meeting);
    EXPECT_EQ(screen->title(), "Meeting transcript");
    ASSERT_EQ(screen->localDrafts().size(), 1u);
    const auto meetingDraft = screen->localDrafts().front();
    EXPECT_EQ(meetingDraft.sourceType, "MEETING");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text has this prefix.
    EXPECT_EQ(meetingDraft.formattedText.rfind("Meeting transcript\n\nYou:", 0), 0u);

    // A plain dictation; during it the meeting draft is loaded, which makes this a meeting
    // capture. The system-audio text still held from the earlier meeting is not this capture's.
    screen->toggleRecording(false, std::nullopt);
    ASSERT_TRUE(capturing(*screen));
    screen->loadDraft(meetingDraft);
    EXPECT_TRUE(screen->isMeetingCapture());
    EXPECT_EQ(screen->transcript(), meeting);
    {
        const Player microphone(server, PulseAudioServer::microphoneSink);
        // Words heard now replace the loaded text. There is a "You:" part and no "Other
        // participants:" part, although the earlier meeting had both.
        ASSERT_TRUE(heard(*screen, "You:\n" + spoken)) << screen->transcript();
    }
    screen->toggleRecording(false, std::nullopt);
    EXPECT_EQ(screen->transcript(), "You:\n" + spoken);
    EXPECT_EQ(screen->localDrafts().front().sourceType, "MEETING");
}

TEST_F(VoiceScreenLogic, AnAutoStartedCaptureTheUserStoppedWaitsForItsWindowToGo) {
    const testing::XvfbDisplay display;
    const testing::TestWindowSpec zoom{.title = "Zoom Meeting 00:00",
                                       .applicationName = "zoom",
                                       .instanceName = "zoom",
                                       .pid = 5150};
    auto window = std::make_unique<testing::TestWindow>(display.name(), zoom);
    // The meeting's clock ticks in its title every second, as Zoom's does.
    int seconds = 0;
    QTimer clock;
    clock.setInterval(1000);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++seconds;
        // Pads to two digits: 7 gives "Zoom Meeting 00:07" and 12 gives "Zoom Meeting 00:12". The
        // lambda refers to the window variable itself, so it needs a live window whenever the
        // clock ticks.
        window->setTitle("Zoom Meeting 00:" + std::string(seconds < 10 ? "0" : "") +
                         std::to_string(seconds));
    });
    clock.start();
    auto screen = makeController(sourceFor(display.name()));
    // The watch goes on before auto-start, the order the view imposes by disabling the auto-start
    // toggle until the watch is on.
    screen->setAutoWatchMeetings(true);
    screen->setAutoStartMeetings(true);
    ASSERT_TRUE(capturing(*screen)) << screen->meetingDetector().status();
    EXPECT_TRUE(screen->isMeetingCapture());
    // A prefix check, because the clock may have ticked any number of times before the capture
    // began.
    EXPECT_EQ(screen->currentMeetingTitle().rfind("Zoom Meeting 00:", 0), 0u);
    EXPECT_EQ(screen->title(), screen->currentMeetingTitle());

    screen->toggleRecording(false, std::nullopt); // the user stops it
    EXPECT_FALSE(screen->isCapturing());
    // The wait below ends after four more ticks, for example at 7 if stopped at 3, or sooner if a
    // capture wrongly starts.
    const int stoppedAt = seconds;
    // Many polls still find the window while its title changes.
    runEventsUntil([&] { return screen->isCapturing() || seconds >= stoppedAt + 4; }, 10s);
    ASSERT_TRUE(screen->meetingDetector().currentDetection());
    // The detector already reports a newer title than the one the stopped capture kept, so holding
    // back the restart cannot depend on equal titles.
    EXPECT_NE(screen->meetingDetector().currentDetection()->windowTitle, screen->title());
    EXPECT_FALSE(screen->isCapturing());
    EXPECT_EQ(screen->dictation().state(), DictationState::idle());

    // The clock stops before the window closes, since its next tick would set a title on it.
    clock.stop();
    window->close();
    // The detector must first see the window gone; otherwise the new one, with the same
    // application and pid, would pass for the meeting that was stopped.
    ASSERT_TRUE(runEventsUntil([&] { return !screen->meetingDetector().currentDetection(); }, 10s));
    window = std::make_unique<testing::TestWindow>(display.name(), zoom);
    EXPECT_TRUE(capturing(*screen)) << "a meeting that came back starts again";
    screen->toggleRecording(false, std::nullopt);
}

TEST_F(VoiceScreenLogic, TogglesArePersistedAndWatchOffTurnsAutoStartOff) {
    {
        auto screen = makeController();
        EXPECT_FALSE(screen->autoWatchMeetings());
        screen->setAutoWatchMeetings(true);
        screen->setAutoStartMeetings(true);
        EXPECT_EQ(screen->meetingDetector().status(), "Watching");
    }
    EXPECT_EQ(settings->flag(autoWatchMeetingsKey), true);
    EXPECT_EQ(settings->flag(autoStartMeetingsKey), true);
    auto screen = makeController();
    EXPECT_TRUE(screen->autoStartMeetings());
    // A running watch has more than one status text, so the test just rules out the one for a
    // stopped watch.
    EXPECT_NE(screen->meetingDetector().status(), "Idle") << "the watch starts on appearance";
    screen->setAutoWatchMeetings(false);
    EXPECT_FALSE(screen->autoStartMeetings());
    EXPECT_EQ(settings->flag(autoStartMeetingsKey), false);
    EXPECT_EQ(screen->meetingDetector().status(), "Idle");
}

TEST_F(VoiceScreenLogic, TitlesCombinedTextsAndClearingDrafts) {
    // Both sides are trimmed, and a side left empty loses its heading as well; with both empty the
    // result is empty.
    EXPECT_EQ(VoiceMeetingController::combinedMeetingTranscript(" a ", "\nb"),
              "You:\na\n\nOther participants:\nb");
    EXPECT_EQ(VoiceMeetingController::combinedMeetingTranscript("", " b "),
              "Other participants:\nb");
    EXPECT_EQ(VoiceMeetingController::combinedMeetingTranscript("a", "  "), "You:\na");
    EXPECT_EQ(VoiceMeetingController::combinedMeetingTranscript(" ", ""), "");

    auto screen = makeController();
    EXPECT_EQ(screen->resolvedTitle(), "Dictated note");
    VoiceCaptureDraft draft{vault::Uuid::random(), "Standup", "raw", "", "MEETING", {1.0}};
    screen->loadDraft(draft);
    EXPECT_TRUE(screen->isMeetingCapture());
    // The draft's formatted text is empty, so the raw text is offered for editing.
    EXPECT_EQ(screen->currentEditableTranscript(), "raw");
    // A title of blanks counts as none. The fallback then follows the kind of capture, here a
    // meeting, where the fresh controller above gave "Dictated note".
    screen->setTitle("  ");
    EXPECT_EQ(screen->resolvedTitle(), "Meeting transcript");
    // The source type is compared with its case: "meeting" is not "MEETING", so the draft loads as
    // a dictation.
    draft.sourceType = "meeting";
    screen->loadDraft(draft);
    EXPECT_FALSE(screen->isMeetingCapture());
    screen->clearDrafts();
    EXPECT_EQ(settings->text(voiceCaptureDraftsKey), QStringLiteral("[]"));
}

} // namespace
} // namespace qm::voice
