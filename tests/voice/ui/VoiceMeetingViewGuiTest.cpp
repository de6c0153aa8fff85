/*
 * Runs VoiceMeetingView as real Qt widgets, found by object name and worked by clicks, and
 * compares what they show with the controller and the stored settings. The fixture gives each test
 * its own settings file and points PULSE_SERVER at a socket without a server, so transcripts come
 * from drafts or typed text and a capture start can be seen failing. Drafts meant for the list are
 * stored before makeView, because the view's controller reads them from the settings. The later
 * tests measure draft rows and page width.
 */
#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "state/Settings.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/qt/QtTestApplication.hpp"
#include "voice/ui/DraftRowDelegate.hpp"
#include "voice/ui/VoiceCaptureDraftStore.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

// A save that takes a while to return, as one to a remote inbox does; it fails, so the text
// stays for the next press.
class SlowSave final : public TranscriptSaver {
public:
    QCoro::Task<bool> save(std::string, std::string, std::string) override {
        // Counted before the wait, so a test can check the number of calls while the save is still
        // under way.
        ++calls;
        co_await QCoro::sleepFor(std::chrono::milliseconds(400));
        co_return false;
    }
    int calls = 0;
};

VoiceCaptureDraft draftOf(std::string title, std::string text) {
    // The same text serves as raw and formatted, so the editor shows it whichever of the two is
    // picked. It is copied for both fields, hence not moved.
    return {vault::Uuid::random(), std::move(title), text, text, "DICTATION", {788918400.0}};
}

// Spoken-style words, `characters` long.
std::string longText(std::size_t characters) {
    std::string text;
    for (int word = 0; text.size() < characters; ++word) {
        // Gives "words 0 words 1" and so on, with "sentence. 8" as every ninth pair. The numbers
        // make each stretch of text distinct, and the spaces let it wrap.
        text += (word % 9 == 8 ? "sentence. " : "words ") + std::to_string(word) + " ";
    }
    // The loop overshoots, so the text is cut to the exact length, perhaps in mid-word. A shorter
    // text is therefore always the beginning of a longer one.
    return text.substr(0, characters);
}

// Searches the whole tree below root. A wrong name or widget class throws with the name in the
// message, so the test fails readably instead of dereferencing null.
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
        // Widgets cannot be created without a QApplication, so it is made before a test builds its
        // view. The folder and the variable are members and are already set up here.
        application();
        settings = std::make_unique<app::Settings>(
            QString::fromStdString((folder.path() / "settings.ini").string()));
    }

    // The view owns the controller, which works on the fixture's settings, so the view must not
    // outlive the fixture. The size is set before show, so the first layout already uses it.
    std::unique_ptr<VoiceMeetingView>
    makeView(std::shared_ptr<TranscriptSaver> saver = std::make_shared<NoSave>(),
             QSize size = {1000, 1400}) {
        VoiceMeetingController::Services services{
            std::make_unique<SpeechDictationService>(),
            std::make_unique<SystemAudioMeetingTranscriptionService>(),
            std::make_unique<MeetingAutoDetector>([] { return DesktopSnapshot{}; }, 100ms)};
        auto view = std::make_unique<VoiceMeetingView>(std::make_unique<VoiceMeetingController>(
            *settings, std::move(saver), std::move(services)));
        view->resize(size);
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
    // Samples a point 4 pixels in from the right edge at half height, where the fill shows rather
    // than the label.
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
    // An item view takes its mouse events on the viewport, and visualItemRect is in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(drafts.viewport(), Qt::LeftButton, {},
                      drafts.visualItemRect(drafts.item(0)).center());
    // The formatted text is shown in preference to "raw words".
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
    // Longer than the 100 ms given to the detector, so it has looked at the empty desktop at least
    // once and its status has moved on.
    QTest::qWait(300);
    EXPECT_EQ(find<QLabel>(*view, "detectorStatus").text(), "No meeting detected");

    auto& editor = find<QPlainTextEdit>(*view, "transcriptEditor");
    editor.setPlainText("number one buy milk number two call mom");
    find<QPushButton>(*view, "modeBullets").click();
    find<QPushButton>(*view, "reformatButton").click();
    // Each spoken number becomes an item of its own and the words after it another, with a capital
    // first letter, so the two spoken points give four lines.
    EXPECT_EQ(editor.toPlainText(), "- 1\n- Buy milk\n- 2\n- Call mom");

    find<QPushButton>(*view, "captureButton").click();
    // The failure arrives while events run, not within the click, so the label is polled for up to
    // ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return find<QLabel>(*view, "dictationStatus").text().contains("sound server"); },
        10000));
    // A failed start leaves the button ready for another try.
    EXPECT_EQ(find<QPushButton>(*view, "captureButton").text(), "Start dictation");
    find<QCheckBox>(*view, "watchToggle").click();
    EXPECT_FALSE(find<QCheckBox>(*view, "autoStartToggle").isEnabled());
    EXPECT_EQ(find<QLabel>(*view, "detectorStatus").text(), "Idle");
}

TEST_F(VoiceMeetingViewTest, AnUpdatedTranscriptKeepsTheReadersPlaceAndFollowsTheEnd) {
    auto view = makeView();
    auto& editor = find<QPlainTextEdit>(*view, "transcriptEditor");
    auto& scroll = *editor.verticalScrollBar();
    std::string text;
    for (int line = 0; line < 60; ++line) {
        text += "Line " + std::to_string(line) + " of the transcript.\n";
    }
    view->controller().loadDraft(draftOf("Notes", text));
    // A plain text editor scrolls by lines, not pixels, so this asks for more than ten lines out
    // of view and leaves room for the value 5 used below.
    ASSERT_GT(scroll.maximum(), 10) << "the transcript is longer than the editor";

    // Reading in the middle: the place and the selection stay through updates.
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(40);
    cursor.setPosition(45, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    scroll.setValue(5);
    // The longer draft begins with the whole earlier text, so the saved positions still mean the
    // same characters.
    text += "More words.\n";
    view->controller().loadDraft(draftOf("Notes", text));
    EXPECT_EQ(editor.toPlainText().toStdString(), text);
    EXPECT_EQ(editor.textCursor().anchor(), 40);
    EXPECT_EQ(editor.textCursor().position(), 45);
    EXPECT_EQ(scroll.value(), 5);

    // Following the end: the cursor and the view stay at the end as it grows.
    editor.moveCursor(QTextCursor::End);
    scroll.setValue(scroll.maximum());
    const int before = scroll.maximum();
    for (int line = 0; line < 10; ++line) {
        text += "Later line " + std::to_string(line) + ".\n";
    }
    view->controller().loadDraft(draftOf("Notes", text));
    // The byte count equals the cursor position because the text is plain ASCII.
    EXPECT_EQ(editor.textCursor().position(), static_cast<int>(text.size()));
    // The range has grown, so being at the maximum again shows that the view moved along and did
    // not merely stay put.
    EXPECT_GT(scroll.maximum(), before);
    EXPECT_EQ(scroll.value(), scroll.maximum());
}

TEST_F(VoiceMeetingViewTest, SaveIsDisabledWhileItsSaveIsUnderWay) {
    const auto saver = std::make_shared<SlowSave>();
    auto view = makeView(saver);
    view->controller().loadDraft(draftOf("Notes", "Words to save."));
    auto& save = find<QPushButton>(*view, "saveButton");
    ASSERT_TRUE(save.isEnabled());
    QTest::mouseClick(&save, Qt::LeftButton);
    // No wait separates the presses: the button has to be disabled by the time the first click
    // returns, and a disabled button ignores the second.
    QTest::mouseClick(&save, Qt::LeftButton);
    EXPECT_EQ(saver->calls, 1) << "two quick presses post once";
    EXPECT_FALSE(save.isEnabled());
    // Waiting runs the events that let the slow save finish. It answers false, so the text must
    // still be there for the next press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return save.isEnabled(); }, 5000));
    EXPECT_EQ(find<QPlainTextEdit>(*view, "transcriptEditor").toPlainText(), "Words to save.");
    QTest::mouseClick(&save, Qt::LeftButton);
    EXPECT_EQ(saver->calls, 2);
    // Lets the second save finish before the view is destroyed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return save.isEnabled(); }, 5000));
}

TEST_F(VoiceMeetingViewTest, DraftRowsShowTwoLinesOfTextWhateverTheDraftHolds) {
    const std::string long2000 = longText(2000);
    saveAllDrafts(*settings, {draftOf("Long one", long2000), draftOf("Short", "Just this."),
                              draftOf("Paragraphs", "First line.\nSecond line.\nThird line.")});
    auto view = makeView();
    auto& drafts = find<QListWidget>(*view, "draftsList");
    ASSERT_EQ(drafts.count(), 3);
    // The one-line draft sets the height that the 2000-character and the three-paragraph rows must
    // share.
    const int height = drafts.visualItemRect(drafts.item(1)).height();
    for (int row = 0; row < drafts.count(); ++row) {
        const QRect rect = drafts.visualItemRect(drafts.item(row));
        EXPECT_EQ(rect.height(), height) << row;
        EXPECT_LE(rect.right(), drafts.viewport()->width()) << row;
        EXPECT_TRUE(drafts.viewport()->rect().contains(rect)) << "every row shows: " << row;
    }
    const QFont caption = look::textFont(look::TextStyle::caption);
    const auto longLines =
        DraftRowDelegate::shownLines(QString::fromStdString(long2000), caption, 400);
    ASSERT_EQ(longLines.size(), 2);
    EXPECT_TRUE(longLines.back().endsWith(QChar(0x2026))) << longLines.back().toStdString();
    // Compares just the first 20 characters, so the check holds wherever the font makes the line
    // wrap.
    EXPECT_TRUE(longText(40).starts_with(longLines.front().toStdString().substr(0, 20)));
    EXPECT_EQ(DraftRowDelegate::shownLines("Just this.", caption, 400), QStringList{"Just this."});
    const auto paragraphs =
        DraftRowDelegate::shownLines("First line.\nSecond line.\nThird line.", caption, 400);
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs.front(), "First line.");
    EXPECT_TRUE(paragraphs.back().startsWith("Second line.")) << paragraphs.back().toStdString();
    // "Second line." is itself complete; the ellipsis tells that a third line was left out.
    EXPECT_TRUE(paragraphs.back().endsWith(QChar(0x2026)));
    // The blank line between paragraphs takes no row of its own.
    EXPECT_EQ(DraftRowDelegate::shownLines("We agreed.\n\n- Ask Ada.", caption, 400),
              (QStringList{"We agreed.", "- Ask Ada."}));

    // A draft chosen from the list is read from its beginning.
    QTest::mouseClick(drafts.viewport(), Qt::LeftButton, {},
                      drafts.visualItemRect(drafts.item(0)).center());
    auto& editor = find<QPlainTextEdit>(*view, "transcriptEditor");
    EXPECT_EQ(editor.toPlainText().toStdString(), long2000);
    // The opposite of a growing transcript followed at its end: cursor and view both start at the
    // top.
    EXPECT_EQ(editor.textCursor().position(), 0);
    EXPECT_EQ(editor.verticalScrollBar()->value(), 0);
}

// Whether any shown widget of the page reaches past the scroll area's viewport on the right,
// or the page can be scrolled sideways at all.
std::string sidewaysOverflow(QScrollArea& area) {
    // Collects a description of each offender and returns an empty string if there is none, so
    // comparing with "" prints the widgets at fault.
    std::string found;
    if (area.horizontalScrollBar()->maximum() > 0) {
        found += "the page scrolls sideways by " +
                 std::to_string(area.horizontalScrollBar()->maximum()) + " px; ";
    }
    const int width = area.viewport()->width();
    for (auto* child : area.widget()->findChildren<QWidget*>()) {
        // Asks whether the widget would show if the page did, which leaves out hidden ones whose
        // geometry need not be laid out.
        if (!child->isVisibleTo(area.widget())) {
            continue;
        }
        // Widgets may be nested, so the corner is mapped up to the page before it is compared with
        // the viewport.
        const QRect inPage(child->mapTo(area.widget(), QPoint(0, 0)), child->size());
        // QRect::right() is the last pixel inside, left + width - 1. In a viewport 880 wide a
        // widget may end at 879, and 880 is the first overflow.
        if (inPage.right() >= width) {
            found += child->metaObject()->className() + std::string(" ") +
                     child->objectName().toStdString() + " ends at " +
                     std::to_string(inPage.right()) + "; ";
        }
    }
    return found;
}

TEST_F(VoiceMeetingViewTest, TheScreenNeverScrollsSidewaysAtTheSmallWindowSizes) {
    const std::string draft = longText(2000);
    // A title of 120 letters without a space offers no place to wrap between words, so it would
    // widen the page if its full width were demanded.
    saveAllDrafts(*settings, {draftOf(std::string(120, 'T'), draft), draftOf("Short", "Hi.")});
    // The screen's part of a 1180x760 and a 1280x820 window beside the widest sidebar (300).
    for (const QSize size : {QSize(880, 700), QSize(980, 760)}) {
        auto view = makeView(std::make_shared<NoSave>(), size);
        // Loads the draft with the long title, stored first, so the editor is full as well as the
        // list.
        view->controller().loadDraft(view->controller().localDrafts().front());
        find<QLineEdit>(*view, "captureTitle").setText(QString(120, QLatin1Char('W')));
        // Gives the layout time to settle after the new texts, so the widths measured are the
        // final ones.
        QTest::qWait(50);
        auto* area = view->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(sidewaysOverflow(*area), "") << size.width() << "x" << size.height();
        view->grab().save(QString::fromStdString(
            (folder.path() / ("voice-" + std::to_string(size.width()) + ".png")).string()));
    }
}

} // namespace
} // namespace qm::voice
