// The Capture screen against the fake workspace server: each mode's body on the wire, the
// disabled rule of each mode, the fields emptied after a success and kept after a failure, and
// the recent inbox.

#include "ScreenFixture.hpp"
#include "screens/workspace/CaptureView.hpp"
#include "screens/workspace/RecordListModel.hpp"
#include "screens/workspace/RowListView.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qm::testing {
namespace {

using screens::CaptureMode;
using screens::CaptureView;

// Fills the capture form through its named widgets, sends it, compares the JSON the server got
// with the body expected for the mode, and then checks which fields were emptied or kept. The
// chosen mode decides the endpoint and which field the primary button requires. send() waits for
// the request and its outcome, so a test can read fields and state right after it. openScreen()
// has to run before the other helpers, because screen is null until then.
class CaptureViewTest : public ScreenFixture {
protected:
    void openScreen() {
        signIn();
        screen = std::make_unique<CaptureView>(*state);
        screen->resize(1200, 900);
        screen->show();
        settle();
    }

    // Picks the button by position: the enum's value is the index into the buttons found under
    // "captureType". The order of CaptureMode and the order of those buttons therefore have to
    // stay the same.
    void chooseMode(CaptureMode mode) {
        child<QWidget>(*screen, "captureType")
            .findChildren<QAbstractButton*>()
            .at(static_cast<int>(mode))
            ->click();
    }
    QLineEdit& title() { return child<QLineEdit>(*screen, "captureTitle"); }
    QLineEdit& link() { return child<QLineEdit>(*screen, "captureSourceURL"); }
    QPlainTextEdit& content() { return child<QPlainTextEdit>(*screen, "captureContent"); }
    QComboBox& project() { return child<QComboBox>(*screen, "captureProject"); }
    QPushButton& primary() { return child<QPushButton>(*screen, "primaryAction"); }

    // Sets all three fields whatever the mode shows, so hidden ones can be filled too, and an
    // empty string clears a field. The project is left as it is.
    void fill(const char* titleText, const char* contentText, const char* linkText) {
        title().setText(QString::fromUtf8(titleText));
        content().setPlainText(QString::fromUtf8(contentText));
        link().setText(QString::fromUtf8(linkText));
    }

    // Presses the primary button and waits for the post and, after a success, for the end of
    // the refresh that follows it.
    void send(const std::string& path) {
        // Both counts are taken before the click, so a repeated send waits for its own requests.
        // On the second capture to /api/inbox, posts is 1 and the wait is for 2.
        const auto posts = requestsTo("POST", path).size();
        const auto refreshes = requestsTo("GET", "/api/inbox").size();
        ASSERT_TRUE(primary().isEnabled());
        primary().click();
        ASSERT_TRUE(waitForRequests("POST", path, posts + 1));
        // A failure ends the wait by its error message, a success by a new GET of the inbox. An
        // error message left from earlier would end it at once, so it must be cleared before
        // sending.
        ASSERT_TRUE(processEventsUntil([&] {
            return state->errorMessage().has_value() ||
                   requestsTo("GET", "/api/inbox").size() > refreshes;
        }));
        // The GET only shows that the refresh has begun. Until loading ends, state->inbox() may
        // still hold the list from before the capture.
        ASSERT_TRUE(processEventsUntil([&] { return !state->isLoading(); }));
        settle();
    }

    std::unique_ptr<CaptureView> screen;
};

TEST_F(CaptureViewTest, EachModePostsItsBodyAndEmptiesItsFieldsAfterASuccess) {
    openScreen();
    // A note with a blank link and a blank title is a plain note.
    fill("  ", "First thought\n", " \n");
    send("/api/inbox");
    // Blank title and link are left out of the body, not sent as empty strings, while the content
    // keeps its trailing newline.
    EXPECT_EQ(lastBody("/api/inbox"),
              json::parse(R"({"content":"First thought\n","sourceType":"NOTE"})"));
    EXPECT_TRUE(title().text().isEmpty());
    EXPECT_TRUE(content().toPlainText().isEmpty());
    EXPECT_TRUE(link().text().isEmpty());

    // A link capture, with the title as typed and the link trimmed.
    fill(" Reading ", "An article", "  https://example.com/a \n");
    send("/api/inbox");
    // The mode is unchanged since the plain note: a link that is not blank is enough to turn
    // sourceType from NOTE into URL and add sourceUrl.
    EXPECT_EQ(lastBody("/api/inbox"),
              json::parse(R"({"title":" Reading ","content":"An article","sourceType":"URL",)"
                          R"("sourceUrl":"https://example.com/a"})"));
    // The new capture comes first, both in the state and in row 0 of the list.
    EXPECT_EQ(state->inbox().front().title, " Reading ");
    EXPECT_EQ(screen->findChild<screens::RowListView*>("recentInbox")
                  ->model()
                  ->index(0, 0)
                  .data()
                  .toString()
                  .toStdString(),
              " Reading ");

    // A pasted conversation assigned to a project.
    chooseMode(CaptureMode::conversation);
    fill("", "User: hi\nAssistant: hello", "");
    // Looks the project up by its stored id, not by the text shown. findData() gives -1 for an
    // unknown id, which would leave nothing selected.
    project().setCurrentIndex(project().findData(QStringLiteral("proj_harbor")));
    send("/api/conversations/paste");
    // The title was left empty, so the body carries the default "Pasted ChatGPT conversation".
    EXPECT_EQ(
        lastBody("/api/conversations/paste"),
        json::parse(
            R"({"title":"Pasted ChatGPT conversation","content":"User: hi\nAssistant: hello",)"
            R"("provider":"CHATGPT","projectId":"proj_harbor"})"));
    EXPECT_TRUE(content().toPlainText().isEmpty());
    EXPECT_EQ(project().currentIndex(), 0);

    // An imported link keeps the editor's text, which a text mode shows again.
    chooseMode(CaptureMode::conversationURL);
    fill("", "kept for later", " https://chat.example.com/share/1 ");
    project().setCurrentIndex(project().findData(QStringLiteral("proj_atlas")));
    send("/api/conversations/import-url");
    // The editor holds "kept for later" at this moment, yet the body has only the trimmed link and
    // the project.
    EXPECT_EQ(
        lastBody("/api/conversations/import-url"),
        json::parse(R"({"url":"https://chat.example.com/share/1","projectId":"proj_atlas"})"));
    EXPECT_TRUE(link().text().isEmpty());
    EXPECT_EQ(project().currentIndex(), 0);
    chooseMode(CaptureMode::note);
    EXPECT_EQ(content().toPlainText().toStdString(), "kept for later");
    expectPlainTextLabels(*screen);
}

TEST_F(CaptureViewTest, AFailedCaptureKeepsEveryField) {
    openScreen();
    struct Case {
        CaptureMode mode;
        std::string path;
    };
    for (const Case& failing :
         {Case{CaptureMode::note, "/api/inbox"},
          Case{CaptureMode::conversation, "/api/conversations/paste"},
          Case{CaptureMode::conversationURL, "/api/conversations/import-url"}}) {
        // send() stops waiting as soon as an error message is set, so the one from the previous
        // case has to go first or this case would be checked too early.
        state->setErrorMessage(std::nullopt);
        server.scriptNext("POST", failing.path,
                          ScriptedAnswer::json(502, R"({"error":"The workspace is offline."})"));
        chooseMode(failing.mode);
        fill("My title", "Words I typed", "https://example.com/x");
        // Note mode does not show the project choice, so only the other two modes set and check
        // it.
        if (failing.mode != CaptureMode::note) {
            project().setCurrentIndex(project().findData(QStringLiteral("proj_lumen")));
        }
        send(failing.path);
        EXPECT_EQ(state->errorMessage(), "The workspace is offline.") << failing.path;
        EXPECT_EQ(title().text().toStdString(), "My title") << failing.path;
        EXPECT_EQ(content().toPlainText().toStdString(), "Words I typed") << failing.path;
        EXPECT_EQ(link().text().toStdString(), "https://example.com/x") << failing.path;
        if (failing.mode != CaptureMode::note) {
            EXPECT_EQ(project().currentData().toString().toStdString(), "proj_lumen");
        }
    }
}

TEST_F(CaptureViewTest, ThePrimaryButtonNeedsTheModesRequiredField) {
    openScreen();
    // The content is only white space while title and link are filled. Note and conversation mode
    // therefore stay disabled, and conversationURL mode, which goes by the link, is enabled until
    // the link turns blank as well.
    fill("A title", " \n\t", "https://example.com");
    EXPECT_FALSE(primary().isEnabled());
    chooseMode(CaptureMode::conversation);
    EXPECT_FALSE(primary().isEnabled());
    EXPECT_EQ(primary().text().toStdString(), "Add ChatGPT conversation");
    chooseMode(CaptureMode::conversationURL);
    EXPECT_TRUE(primary().isEnabled());
    link().setText("  ");
    EXPECT_FALSE(primary().isEnabled());
    // isVisibleTo() tells whether the project choice is hidden within the screen, apart from
    // whether the window itself is on display.
    EXPECT_TRUE(project().isVisibleTo(screen.get()));
    chooseMode(CaptureMode::note);
    EXPECT_FALSE(project().isVisibleTo(screen.get()));

    // "Clear" empties every field, the hidden editor too, and the project.
    chooseMode(CaptureMode::conversationURL);
    content().setPlainText("hidden text");
    // Any index but 0 would do; it makes the return to 0 after "Clear" observable. The mode itself
    // survives the clearing.
    project().setCurrentIndex(1);
    child<QPushButton>(*screen, "clearCapture").click();
    EXPECT_TRUE(content().toPlainText().isEmpty());
    EXPECT_TRUE(title().text().isEmpty());
    EXPECT_EQ(project().currentIndex(), 0);
    EXPECT_EQ(screen->mode(), CaptureMode::conversationURL);
}

TEST_F(CaptureViewTest, TheRecentInboxShowsTheFirstTwelveEntries) {
    // Added before openScreen(), so the inbox loaded there has them: these 12 and the 3 the server
    // already had make 15, of which the list shows 12. They carry no title, and an entry without
    // one is listed as "Untitled capture".
    for (int index = 0; index < 12; ++index) {
        server.addInboxEntry({{"id", "extra_" + std::to_string(index)},
                              {"rawContent", "more"},
                              {"sourceType", "NOTE"},
                              {"processingStatus", "NEW"}});
    }
    openScreen();
    ASSERT_EQ(state->inbox().size(), 15u);
    const auto* model = child<screens::RowListView>(*screen, "recentInbox").model();
    ASSERT_EQ(model->rowCount(), 12);
    EXPECT_EQ(model->index(1, 0).data().toString().toStdString(), "Untitled capture");
}

// The values fit 32% of the section's width, kept between 320 and 420: 980 gives 313.6 and is
// raised to 320, 1200 gives 384, and 1400 gives 448 and is cut to 420. Below 980 there is no width
// at all, so the result may be dereferenced only from 980 on.
TEST_F(CaptureViewTest, TheInboxPanelWidthFollowsTheSection) {
    EXPECT_FALSE(CaptureView::inboxPanelWidth(979.9).has_value());
    EXPECT_DOUBLE_EQ(*CaptureView::inboxPanelWidth(980), 320);
    EXPECT_DOUBLE_EQ(*CaptureView::inboxPanelWidth(1200), 384);
    EXPECT_DOUBLE_EQ(*CaptureView::inboxPanelWidth(1400), 420);
}

} // namespace
} // namespace qm::testing
