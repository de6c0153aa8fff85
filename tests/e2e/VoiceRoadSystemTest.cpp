// The voice road of the whole application with a private PulseAudio: a dictation hears a
// recording played into the microphone, the cleaned transcript is saved to the workspace inbox
// with the screen's button, and the stopped dictation's local draft is there again after the
// application was quit and started again.

#include "CompanionFixture.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <thread>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

class VoiceRoadSystemTest : public CompanionFixture {
protected:
    VoiceRoadSystemTest()
        : CompanionFixture(Peers{.sound = true}) {}

    // Plays "go forward ten meters" and a second of silence into the microphone, in real time.
    std::jthread playRecording() {
        return std::jthread([this] {
            auto samples = readRawSamples(goForwardRecording());
            const auto pause = silence(1.0);
            samples.insert(samples.end(), pause.begin(), pause.end());
            sound->play(PulseAudioServer::microphoneSink, samples);
        });
    }
};

TEST_F(VoiceRoadSystemTest, ADictationIsSavedToTheInboxAndItsDraftSurvivesARestart) {
    start();
    ASSERT_TRUE(signIn());
    server.clearRequests();
    auto& screen = show<voice::VoiceMeetingView>(WorkspaceSection::voiceMeetings);
    auto& capture = child<QPushButton>(screen, "captureButton");
    EXPECT_EQ(capture.text(), QStringLiteral("Start dictation"));
    capture.click();
    ASSERT_TRUE(processEventsUntil([&] { return screen.controller().isCapturing(); }, 15s));
    EXPECT_EQ(capture.text(), QStringLiteral("Stop dictation"));
    {
        const auto player = playRecording();
        ASSERT_TRUE(processEventsUntil(
            [&] { return screen.controller().transcript() == "go forward ten meters"; }, 20s))
            << screen.controller().transcript();
    }
    auto& editor = child<QPlainTextEdit>(screen, "transcriptEditor");
    ASSERT_TRUE(processEventsUntil(
        [&] { return editor.toPlainText() == QStringLiteral("Go forward ten meters."); }));
    capture.click();
    ASSERT_TRUE(processEventsUntil([&] { return !screen.controller().isCapturing(); }));
    auto& drafts = child<QListWidget>(screen, "draftsList");
    ASSERT_TRUE(processEventsUntil([&] { return drafts.count() == 1; }));

    auto& title = child<QLineEdit>(screen, "captureTitle");
    title.selectAll();
    QTest::keyClicks(&title, QStringLiteral("Directions"));
    child<QPushButton>(screen, "saveButton").click();
    ASSERT_TRUE(waitForRequests("POST", "/api/inbox", 1));
    EXPECT_EQ(lastBody("POST", "/api/inbox"),
              json::parse(R"({"title":"Directions","content":"Go forward ten meters.",)"
                          R"("sourceType":"DICTATION"})"));
    ASSERT_TRUE(processEventsUntil([&] { return editor.toPlainText().isEmpty(); }));
    EXPECT_FALSE(state().errorMessage().has_value()) << state().errorMessage().value_or("");
    const auto stored = screen.controller().localDrafts();
    ASSERT_EQ(stored.size(), 1u);

    restart();
    ASSERT_TRUE(signIn());
    auto& again = show<voice::VoiceMeetingView>(WorkspaceSection::voiceMeetings);
    EXPECT_EQ(again.controller().localDrafts(), stored);
    EXPECT_EQ(child<QListWidget>(again, "draftsList").count(), 1);
    EXPECT_TRUE(
        child<QListWidget>(again, "draftsList").item(0)->text().startsWith("Dictated note"));
}

} // namespace
} // namespace qm::testing
