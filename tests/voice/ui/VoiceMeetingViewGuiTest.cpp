#include "look/Palette.hpp"
#include "state/Settings.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/qt/QtTestApplication.hpp"
#include "voice/ui/VoiceCaptureDraftStore.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qm::voice {
namespace {

using namespace std::chrono_literals;

QApplication& application() {
    return qm::testing::guiApplication();
}

class NoSave final : public TranscriptSaver {
public:
    QCoro::Task<bool> save(std::string, std::string, std::string) override { co_return false; }
};

template <class Widget>
Widget& find(QWidget& root, const char* name) {
    auto* widget = root.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        throw std::runtime_error(std::string("no widget ") + name);
    }
    return *widget;
}

class VoiceMeetingViewTest : public ::testing::Test {
protected:
    VoiceMeetingViewTest() {
        application();
        settings = std::make_unique<app::Settings>(
            QString::fromStdString((folder.path() / "settings.ini").string()));
    }

    std::unique_ptr<VoiceMeetingView> makeView() {
        VoiceMeetingController::Services services{
            std::make_unique<SpeechDictationService>(),
            std::make_unique<SystemAudioMeetingTranscriptionService>(),
            std::make_unique<MeetingAutoDetector>([] { return DesktopSnapshot{}; }, 100ms)};
        auto view = std::make_unique<VoiceMeetingView>(std::make_unique<VoiceMeetingController>(
            *settings, std::make_shared<NoSave>(), std::move(services)));
        view->resize(1000, 1400);
        view->show();
        return view;
    }

    testing::TempFolder folder{"qm-voice-view"};
    // No sound server: starts fail with their reason, which the status lines show.
    testing::ScopedVariable noServer{"PULSE_SERVER", "unix:/nonexistent/qm-no-socket"};
    std::unique_ptr<app::Settings> settings;
};

TEST_F(VoiceMeetingViewTest, ShowsItsInitialStateAndTheStoredDrafts) {
    saveAllDrafts(*settings, {VoiceCaptureDraft{vault::Uuid::random(),
                                                "Standup notes",
                                                "raw words",
                                                "Formatted words.",
                                                "MEETING",
                                                {788918400.0}}});
    auto view = makeView();
    EXPECT_EQ(find<QPushButton>(*view, "captureButton").text(), "Start dictation");
    // The capture button is the prominent one: filled in the accent colour.
    auto& capture = find<QPushButton>(*view, "captureButton");
    EXPECT_EQ(capture.grab().toImage().pixelColor(capture.width() - 4, capture.height() / 2).rgb(),
              look::accent().rgb());
    EXPECT_EQ(find<QPushButton>(*view, "meetingButton").text(), "Start meeting capture");
    EXPECT_EQ(find<QLabel>(*view, "dictationStatus").text(), "Ready");
    EXPECT_EQ(find<QLabel>(*view, "detectorStatus").text(), "Idle");
    EXPECT_NE(find<QLabel>(*view, "permissionHint").text().indexOf("sound server"), -1);
    EXPECT_FALSE(find<QPushButton>(*view, "saveButton").isEnabled());
    EXPECT_FALSE(find<QPushButton>(*view, "reformatButton").isEnabled());
    EXPECT_FALSE(find<QCheckBox>(*view, "autoStartToggle").isEnabled());
    EXPECT_TRUE(find<QPushButton>(*view, "modeAutomatic").isChecked());

    auto& drafts = find<QListWidget>(*view, "draftsList");
    ASSERT_EQ(drafts.count(), 1);
    EXPECT_TRUE(drafts.item(0)->text().startsWith("Standup notes"));
    QTest::mouseClick(drafts.viewport(), Qt::LeftButton, {},
                      drafts.visualItemRect(drafts.item(0)).center());
    EXPECT_EQ(find<QPlainTextEdit>(*view, "transcriptEditor").toPlainText(), "Formatted words.");
    EXPECT_TRUE(view->controller().isMeetingCapture());
    EXPECT_TRUE(find<QPushButton>(*view, "saveButton").isEnabled());
    view->grab().save(QString::fromStdString((folder.path() / "voice.png").string()));
    view->grab().save(QStringLiteral("/tmp/qm-voice-view.png"));
}

TEST_F(VoiceMeetingViewTest, TogglesReformatAndAFailedStartShowTheirState) {
    auto view = makeView();
    find<QCheckBox>(*view, "watchToggle").click();
    EXPECT_TRUE(find<QCheckBox>(*view, "autoStartToggle").isEnabled());
    EXPECT_EQ(settings->flag(autoWatchMeetingsKey), true);
    QTest::qWait(300);
    EXPECT_EQ(find<QLabel>(*view, "detectorStatus").text(), "No meeting detected");

    auto& editor = find<QPlainTextEdit>(*view, "transcriptEditor");
    editor.setPlainText("number one buy milk number two call mom");
    find<QPushButton>(*view, "modeBullets").click();
    find<QPushButton>(*view, "reformatButton").click();
    EXPECT_EQ(editor.toPlainText(), "- 1\n- Buy milk\n- 2\n- Call mom");

    find<QPushButton>(*view, "captureButton").click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find<QLabel>(*view, "dictationStatus").text().contains("sound server"); },
        10000));
    EXPECT_EQ(find<QPushButton>(*view, "captureButton").text(), "Start dictation");
    find<QCheckBox>(*view, "watchToggle").click();
    EXPECT_FALSE(find<QCheckBox>(*view, "autoStartToggle").isEnabled());
    EXPECT_EQ(find<QLabel>(*view, "detectorStatus").text(), "Idle");
}

} // namespace
} // namespace qm::voice
