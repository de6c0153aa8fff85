// The Ask screen against the fake workspace server: questions on the wire, answer cards with
// their sources, the busy indicator across overlapping questions, a failed question coming
// back into the field, and the example questions.

#include "ScreenFixture.hpp"
#include "screens/workspace/AskView.hpp"
#include "screens/workspace/QuestionField.hpp"

#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

namespace qm::testing {
namespace {

using screens::AskView;

// Drives an AskView through its named child widgets and checks the outcome in three places: the
// body the server received, the cards in messages(), and the shared state's error message and
// sign-in. openScreen() comes first in a test, since screen is null until then and the helpers
// dereference it. Answers arrive through the event loop, so tests wait on a condition before they
// read results. A scripted answer is queued before the click or key press that uses it up, and a
// held one lets a test decide when that question finishes.
class AskViewTest : public ScreenFixture {
protected:
    void openScreen() {
        signIn();
        screen = std::make_unique<AskView>(*state);
        screen->resize(1100, 800);
        screen->show();
        settle();
    }

    screens::QuestionField& field() { return child<screens::QuestionField>(*screen, "question"); }
    QPushButton& askButton() { return child<QPushButton>(*screen, "ask"); }
    QProgressBar& busy() { return child<QProgressBar>(*screen, "asking"); }

    // Delivers the key straight to the field, so the test does not depend on keyboard focus.
    // sendEvent() returns only after the event was handled and takes no ownership, which is why
    // the event can live on the stack.
    void pressReturn() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&field(), &press);
    }

    // Counts the cards before the click, so it also works for later questions: with one card
    // present it waits for a second. It suits only questions that succeed, because a failed one
    // adds no card. The ASSERT leaves this helper alone; the calling test runs on.
    void askAndWait(const QString& question) {
        const auto before = screen->messages().rowCount();
        field().setPlainText(question);
        askButton().click();
        ASSERT_TRUE(processEventsUntil([&] { return screen->messages().rowCount() > before; }));
    }

    // As a member of the derived fixture it is destroyed before the base fixture's members. A test
    // may also reset it early to leave the screen while an answer is pending.
    std::unique_ptr<AskView> screen;
};

TEST_F(AskViewTest, AQuestionIsSentAsTypedWithoutAConversationAndAnsweredOnACard) {
    openScreen();
    EXPECT_TRUE(child<QWidget>(*screen, "suggestions").isVisible());
    askAndWait(QStringLiteral("  How is atlas migration doing? "));
    // Compares the whole object, so conversationId has to be there as null and an additional key
    // would fail. The leading and trailing spaces prove that the question is not trimmed.
    EXPECT_EQ(
        lastBody("/api/ask"),
        json::parse(R"({"question":"  How is atlas migration doing? ","conversationId":null})"));
    const screens::AskMessage& card = screen->messages().at(0);
    EXPECT_EQ(card.question, "  How is atlas migration doing? ");
    EXPECT_EQ(card.answer, "These projects match: Atlas Migration.");
    ASSERT_EQ(card.sources.size(), 1u);
    EXPECT_EQ(screens::sourceHeading(card.sources[0]), "Atlas Migration");
    EXPECT_EQ(screens::sourceAddress(card.sources[0]), "/projects/atlas-migration");
    EXPECT_FALSE(child<QWidget>(*screen, "suggestions").isVisible());
    EXPECT_TRUE(field().toPlainText().isEmpty());

    // The answer named a conversation; the next question still stands alone.
    askAndWait(QStringLiteral("And harbor docs?"));
    EXPECT_EQ(lastBody("/api/ask")["conversationId"], nullptr);
    EXPECT_EQ(screen->messages().rowCount(), 2);
    // Addresses are shown, never opened.
    EXPECT_TRUE(pages->opened.empty());
}

TEST_F(AskViewTest, ReturnSendsEvenABlankQuestionWhileTheButtonStaysDisabled) {
    openScreen();
    field().setPlainText(QStringLiteral("  "));
    EXPECT_FALSE(askButton().isEnabled());
    // Return does not go by the button's enabled state: the two spaces are sent as they are and
    // the field is emptied.
    pressReturn();
    ASSERT_TRUE(waitForRequests("POST", "/api/ask", 1));
    EXPECT_EQ(lastBody("/api/ask")["question"], "  ");
    EXPECT_TRUE(field().toPlainText().isEmpty());
}

TEST_F(AskViewTest, TheBusyIndicatorStaysWhileAnyQuestionIsAwaited) {
    openScreen();
    // Only the first question is held; the second gets an ordinary answer and so overtakes it.
    server.scriptNext("POST", "/api/ask", ScriptedAnswer::serverOwn().held());
    field().setPlainText(QStringLiteral("first"));
    pressReturn();
    const QSize buttonSize = askButton().size();
    ASSERT_TRUE(server.waitForHeld(1));
    settle();
    EXPECT_TRUE(screen->isAsking());
    EXPECT_TRUE(busy().isVisible());
    // The indicator stands centred in the button, which keeps its size.
    EXPECT_EQ(askButton().size(), buttonSize);
    // geometry() is relative to the indicator's parent and rect() to the button itself, so the two
    // centres are comparable because the indicator lies inside the button.
    EXPECT_EQ(busy().geometry().center(), askButton().rect().center());
    field().setPlainText(QStringLiteral("second"));
    // The field holds text here, so it is the pending question that disables the button. Return
    // still sends.
    EXPECT_FALSE(askButton().isEnabled());
    pressReturn();
    // The second answer comes first; the first is still awaited.
    ASSERT_TRUE(processEventsUntil([&] { return screen->messages().rowCount() == 1; }));
    EXPECT_EQ(screen->messages().at(0).question, "second");
    EXPECT_TRUE(screen->isAsking());
    EXPECT_TRUE(busy().isVisible());

    server.releaseHeld();
    ASSERT_TRUE(processEventsUntil([&] { return screen->messages().rowCount() == 2; }));
    // Cards stand in the order of their answers, not of their questions: "second" at 0, "first" at
    // 1.
    EXPECT_EQ(screen->messages().at(1).question, "first");
    EXPECT_FALSE(screen->isAsking());
    EXPECT_FALSE(busy().isVisible());
    EXPECT_EQ(askButton().text().toStdString(), "Ask");
}

TEST_F(AskViewTest, AFailedQuestionComesBackIntoAnEmptyField) {
    openScreen();
    server.scriptNext("POST", "/api/ask",
                      ScriptedAnswer::json(503, R"({"error":"The model is busy."})"));
    field().setPlainText(QStringLiteral("Try me"));
    askButton().click();
    // Waits for isAsking() to drop instead of for a new card, since a failure adds none.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isAsking(); }));
    EXPECT_EQ(state->errorMessage(), "The model is busy.");
    EXPECT_EQ(field().toPlainText().toStdString(), "Try me");
    EXPECT_EQ(screen->messages().rowCount(), 0);
    EXPECT_TRUE(state->isAuthenticated());

    // What the user typed meanwhile is not replaced.
    server.scriptNext("POST", "/api/ask", ScriptedAnswer::json(401, R"({"error":"Expired."})"));
    // Sends the "Try me" that came back. The new text is set before the event loop runs again, so
    // the field is no longer empty when the 401 is handled.
    askButton().click();
    field().setPlainText(QStringLiteral("something new"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isAsking(); }));
    EXPECT_EQ(field().toPlainText().toStdString(), "something new");
    // A question's failure signs nobody out.
    EXPECT_TRUE(state->isAuthenticated());
}

TEST_F(AskViewTest, AFailureAfterTheScreenWasLeftStillReachesTheAlert) {
    openScreen();
    server.scriptNext("POST", "/api/ask",
                      ScriptedAnswer::json(500, R"({"error":"Too late."})").held());
    field().setPlainText(QStringLiteral("Anyone there?"));
    askButton().click();
    ASSERT_TRUE(server.waitForHeld(1));
    // The request has reached the server by now, so its failure arrives with no screen left and
    // has to be reported through state, which outlives the screen.
    screen.reset();
    server.releaseHeld();
    ASSERT_TRUE(processEventsUntil([&] { return state->errorMessage().has_value(); }));
    EXPECT_EQ(*state->errorMessage(), "Too late.");
}

TEST_F(AskViewTest, ASuggestionFillsTheFieldAndSendsNothing) {
    openScreen();
    // Starts from a filled field, so the check below proves that a suggestion replaces the text;
    // it would also fail if no button matched.
    field().setPlainText(QStringLiteral("my own words"));
    for (QPushButton* button :
         child<QWidget>(*screen, "suggestions").findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8(AskView::exampleQuestions[2])) {
            button->click();
        }
    }
    settle();
    EXPECT_EQ(field().toPlainText().toStdString(), AskView::exampleQuestions[2]);
    EXPECT_TRUE(requestsTo("POST", "/api/ask").empty());
    expectPlainTextLabels(*screen);
}

} // namespace
} // namespace qm::testing
