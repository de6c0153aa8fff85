/*
 * Drives the shell's real windows against the fake workspace server and checks what the user sees,
 * what the shared state holds and which requests arrived. Most tests open a window, wait for its
 * start-up task, sign in through the form and then act through fields, actions or key presses.
 * Replies and deletions arrive through the event loop, so results are awaited with
 * processEventsUntil rather than read straight after an action. Server answers and seeds that a
 * test depends on are set before the step that fetches them. The section table and the column rule
 * are tested without a window.
 */
#include "ShellFixture.hpp"
#include "app/shell/HealthPill.hpp"
#include "app/shell/OverviewView.hpp"
#include "app/shell/SidebarModel.hpp"
#include "app/shell/WorkspaceSection.hpp"
#include "look/MetricCard.hpp"
#include "look/ProjectRow.hpp"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

// Each test gets its own server, folders, state and shell from the fixture base, so nothing that
// one test stores or seeds reaches the next. Only the QApplication is shared.
class ShellTest : public ::testing::Test, public ShellFixture {
protected:
    // Runs before the first fixture object is built, because no widget may exist before the
    // application does. The offscreen platform lets the tests run without a display.
    static void SetUpTestSuite() { guiApplication("offscreen"); }

    // Builds a minimal project from its number: 4 gives the id and slug "p4" and the name "Project
    // 4", which the sidebar test relies on when it maps rows to ids.
    json::Value projectJson(int number) {
        const std::string id = "p" + std::to_string(number);
        return json::Value::parse(R"({"id":")" + id + R"(","name":"Project )" +
                                  std::to_string(number) + R"(","slug":")" + id +
                                  R"(","status":"ACTIVE","health":"ON_TRACK","priority":"MEDIUM",)"
                                  R"("progress":0})");
    }

    // Reads the cards in display order: projects, open tasks, entries awaiting review, server
    // health. The window must be signed in and showing the overview, since neither the workspace
    // nor the cast is checked.
    std::vector<std::string> overviewCardValues(shell::MainWindow& window) {
        std::vector<std::string> values;
        auto* overview =
            qobject_cast<shell::OverviewView*>(window.rootView().workspaceView()->screen());
        for (const auto* card : overview->metrics().cards()) {
            values.push_back(card->value().toStdString());
        }
        return values;
    }

    // Focus and shortcuts work only in the active window, so tests that press keys call this
    // first. It waits up to two seconds and reports no failure itself; the checks that follow
    // would show it.
    void activate(QWidget& window) {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        processEventsUntil([&] { return QApplication::activeWindow() == &window; }, 2000);
    }
};

TEST_F(ShellTest, SignsInThroughTheScreensFieldsAndOpensTheOverview) {
    auto& window = openWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmere Companion"));
    EXPECT_EQ(window.minimumSize(), QSize(1180, 760));
    ASSERT_NE(window.rootView().loginView(), nullptr);
    EXPECT_FALSE(window.rootView().loginView()->signInButton().isEnabled());

    ASSERT_TRUE(signIn(window));
    auto* workspace = window.rootView().workspaceView();
    EXPECT_EQ(workspace->section(), WorkspaceSection::overview);
    EXPECT_EQ(window.rootView().loginView(), nullptr);
    ASSERT_FALSE(state->projects().empty());
    const auto values = overviewCardValues(window);
    ASSERT_EQ(values.size(), 4u);
    // The expected numbers come from the state rather than from constants, so the test still holds
    // when the demo workspace changes.
    EXPECT_EQ(values[0], std::to_string(state->projects().size()));
    EXPECT_EQ(values[1], std::to_string(state->openTaskCount()));
    EXPECT_EQ(values[2], std::to_string(state->reviewInboxCount()));
    EXPECT_EQ(values[3], "Online");
    EXPECT_EQ(state->email(), server.account().email);
}

TEST_F(ShellTest, SignInButtonNeedsAnEmailAndAPasswordThatAreNotBlank) {
    auto& window = openWindow();
    auto* login = window.rootView().loginView();
    const struct {
        const char* email;
        const char* password;
        bool enabled;
    } cases[] = {
        {"", "pw", false}, {" \t", "pw", false}, {"a@b", "  ", false}, {"a@b", " pw ", true}};
    for (const auto& c : cases) {
        login->emailField().setText(QString::fromUtf8(c.email));
        login->passwordField().setText(QString::fromUtf8(c.password));
        EXPECT_EQ(login->signInButton().isEnabled(), c.enabled) << c.email << "|" << c.password;
    }
}

TEST_F(ShellTest, ReturnMovesThroughTheFieldsStoringWhatWasTyped) {
    auto& window = openWindow();
    activate(window);
    auto* login = window.rootView().loginView();
    // Lets the screen finish placing its own initial focus, which could otherwise move the cursor
    // after the test has set it.
    processEventsFor(150);

    // The server field stores even an address that is no URL, and still moves on.
    login->serverField().setFocus();
    login->serverField().setText(QStringLiteral("  not a url  "));
    QTest::keyClick(&login->serverField(), Qt::Key_Return);
    // The surrounding spaces are trimmed before storing, and the text is kept although it is no
    // address.
    EXPECT_EQ(state->serverAddress(), "not a url");
    EXPECT_TRUE(login->emailField().hasFocus());

    login->emailField().setText(QString::fromStdString(" " + server.account().email + " "));
    QTest::keyClick(&login->emailField(), Qt::Key_Return);
    EXPECT_EQ(state->email(), server.account().email);
    EXPECT_TRUE(login->passwordField().hasFocus());

    // "Open web login" uses the stored address, not the one typed since.
    state->updateServerAddress(server.baseURL());
    // Typed without Return, so it is not stored; the opened page below must still come from the
    // address set in the state.
    login->serverField().setText(QStringLiteral("http://elsewhere.example"));
    login->openWebLoginButton().click();
    ASSERT_EQ(pages->opened.size(), 1u);
    EXPECT_EQ(pages->opened.front(), server.baseURL() + "/login");

    // Return in the password field signs in, with the typed address stored first.
    login->serverField().setText(QString::fromStdString(server.baseURL()));
    login->passwordField().setText(QString::fromStdString(server.account().password));
    QTest::keyClick(&login->passwordField(), Qt::Key_Return);
    EXPECT_TRUE(processEventsUntil([&] { return window.rootView().workspaceView() != nullptr; }));
}

TEST_F(ShellTest, AlertShowsTheServersTextAsPlainTextAndOkClearsIt) {
    // Scripted before the window opens and used up by a single login request. The text carries
    // markup on purpose, to show that the alert prints it instead of rendering it.
    server.scriptNext("POST", "/api/auth/login",
                      ScriptedAnswer::json(500, R"({"ok":false,"error":"<b>Down</b> & out"})"));
    auto& window = openWindow();
    auto* login = window.rootView().loginView();
    login->emailField().setText(QStringLiteral("someone@example.com"));
    login->passwordField().setText(QStringLiteral("secret"));
    login->signInButton().click();
    auto& alert = window.rootView().alert();
    ASSERT_TRUE(processEventsUntil([&] { return alert.isVisible(); }));
    EXPECT_EQ(alert.windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(alert.textFormat(), Qt::PlainText);
    EXPECT_TRUE(alert.text().contains(QStringLiteral("<b>Down</b> & out")))
        << alert.text().toStdString();
    ASSERT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.buttons().front()->text(), QStringLiteral("OK"));
    // A short message still gets a readable width.
    EXPECT_GE(alert.width(), shell::RootView::alertTextWidth);
    // The screen stays with its typed values.
    EXPECT_EQ(login->passwordField().text(), QStringLiteral("secret"));

    alert.buttons().front()->click();
    EXPECT_TRUE(processEventsUntil([&] { return !alert.isVisible(); }));
    // Dismissing the alert must clear the message in the state too, not just hide the window.
    EXPECT_FALSE(state->errorMessage().has_value());
}

TEST_F(ShellTest, AnUnauthenticatedRefreshReturnsToTheSignInScreen) {
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    // Only the server forgets the session. The application still believes it is signed in until
    // the refresh is turned down.
    server.expireSessions();
    window.rootView().workspaceView()->refreshAction().trigger();
    ASSERT_TRUE(processEventsUntil([&] { return window.rootView().loginView() != nullptr; }));
    EXPECT_EQ(window.rootView().workspaceView(), nullptr);
    auto* login = window.rootView().loginView();
    processEventsFor(50);
    // The stored address and e-mail come back; the password does not.
    EXPECT_EQ(login->emailField().text().toStdString(), server.account().email);
    EXPECT_EQ(login->serverField().text().toStdString(), server.baseURL());
    EXPECT_TRUE(login->passwordField().text().isEmpty());
}

TEST_F(ShellTest, ShowingASectionAgainBuildsItsScreenAnew) {
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    auto* workspace = window.rootView().workspaceView();
    EXPECT_TRUE(workspace->syncAction().isVisible());

    workspace->setSection(WorkspaceSection::capture);
    // A QPointer becomes null when its object is destroyed, so it proves that the old screen is
    // gone. Comparing addresses would not, as a new screen may be given the same one.
    const QPointer<QWidget> first = workspace->screen();
    workspace->setSection(WorkspaceSection::overview);
    EXPECT_TRUE(processEventsUntil([&] { return first.isNull(); }));
    workspace->setSection(WorkspaceSection::capture);
    EXPECT_NE(workspace->screen(), nullptr);

    // Choosing a row of the sidebar is the same as choosing the section.
    auto& sidebar = workspace->sidebar();
    // The row is looked up through the model, so the test does not depend on where the section
    // stands in the sidebar.
    const QModelIndex repository =
        sidebar.model()->index(workspace->sidebarModel().rowOf(WorkspaceSection::repository), 0);
    sidebar.selectionModel()->setCurrentIndex(repository, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(workspace->section(), WorkspaceSection::repository);
    // Sync belongs to the overview here: it is hidden on the Repository screen and returns below
    // when the selection is cleared.
    EXPECT_FALSE(workspace->syncAction().isVisible());

    // No selection shows the overview, with the Sync button.
    sidebar.selectionModel()->clearSelection();
    EXPECT_EQ(workspace->section(), std::nullopt);
    EXPECT_NE(qobject_cast<shell::OverviewView*>(workspace->screen()), nullptr);
    EXPECT_TRUE(workspace->syncAction().isVisible());
}

TEST_F(ShellTest, SidebarListsTheFirstTwelveProjectsAndARowSelectsItsProject) {
    WorkspaceSeed seed;
    for (int i = 1; i <= 15; ++i) {
        seed.projects.push_back(projectJson(i));
    }
    server.seed(seed);
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    auto* workspace = window.rootView().workspaceView();
    auto& model = workspace->sidebarModel();
    ASSERT_EQ(model.projectRowCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(model.index(model.projectRow(i)).data().toString().toStdString(),
                  "Project " + std::to_string(i + 1));
    }

    // Starting from another section shows that a press does two things: it selects the project and
    // moves to Projects.
    workspace->setSection(WorkspaceSection::tasks);
    // Rows count from zero, so row 3 is the fourth project, "p4".
    workspace->pressProjectRow(3);
    EXPECT_EQ(state->selectedProjectID(), "p4");
    EXPECT_EQ(workspace->section(), WorkspaceSection::projects);
    const auto selected = workspace->sidebar().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), model.rowOf(WorkspaceSection::projects));

    // On the Projects screen a row only changes the selected project.
    const QPointer<QWidget> projectsScreen = workspace->screen();
    workspace->pressProjectRow(0);
    EXPECT_EQ(state->selectedProjectID(), "p1");
    // The same object as before the press, so the screen was not rebuilt and what the user had
    // open there is kept.
    EXPECT_EQ(workspace->screen(), projectsScreen.data());

    // A refresh with fewer projects redraws the rows.
    server.seed(WorkspaceSeed{});
    workspace->refreshAction().trigger();
    EXPECT_TRUE(processEventsUntil([&] { return model.projectRowCount() == 0; }));
}

TEST_F(ShellTest, BothMenuShortcutsWorkOnTheSignInScreen) {
    auto& window = openWindow();
    activate(window);
    // Opening the window has already caused a health request, so the shortcut's effect is measured
    // against this count.
    const auto healthBefore = requestsTo("/api/health");
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    // A refresh while signed out fails into the alert; the sign-in screen stays.
    ASSERT_TRUE(processEventsUntil([&] { return window.rootView().alert().isVisible(); }));
    EXPECT_GT(requestsTo("/api/health"), healthBefore);
    EXPECT_GT(requestsTo("/api/projects"), 0u);
    EXPECT_NE(window.rootView().loginView(), nullptr);
    window.rootView().alert().buttons().front()->click();
    processEventsUntil([&] { return !window.rootView().alert().isVisible(); });

    // The alert may have taken the activation, and the second shortcut needs the main window
    // active again.
    activate(window);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(pages->opened.size(), 1u);
    EXPECT_EQ(pages->opened.front(), server.baseURL() + "/dashboard");

    // An address that is no URL opens nothing.
    state->updateServerAddress("http://exa mple");
    window.openWebAction().trigger();
    EXPECT_EQ(pages->opened.size(), 1u);
}

TEST_F(ShellTest, ASecondWindowSharesTheStateAndRunsItsOwnStartupTask) {
    // Each window's start-up task checks the health once more (openWindow waits for it).
    auto& first = openWindow();
    EXPECT_EQ(requestsTo("/api/health"), 1u);
    // Connected after the first window's own task has ended, so any signal counted here would mean
    // that the second window had set it off again.
    QSignalSpy firstDone(&first, &shell::MainWindow::startupTaskFinished);
    auto& second = openWindow();
    EXPECT_EQ(requestsTo("/api/health"), 2u);
    EXPECT_EQ(shell->windows().size(), 2u);

    ASSERT_TRUE(signIn(first));
    // Signing in happened in the first window only; the second follows because both watch one
    // state.
    EXPECT_TRUE(processEventsUntil([&] { return second.rootView().workspaceView() != nullptr; }));
    // Each window keeps its own section.
    first.rootView().workspaceView()->setSection(WorkspaceSection::ask);
    EXPECT_EQ(second.rootView().workspaceView()->section(), WorkspaceSection::overview);
    EXPECT_EQ(firstDone.count(), 0);
}

TEST_F(ShellTest, NewWindowShortcutOpensAnotherWindow) {
    auto& window = openWindow();
    window.newWindowAction().trigger();
    EXPECT_EQ(shell->windows().size(), 2u);
    EXPECT_EQ(shell->windows().back()->windowTitle(), QStringLiteral("Quillmere Companion"));
}

TEST_F(ShellTest, ClosingTheLastWindowEndsTheEventLoop) {
    auto& first = openWindow();
    auto& second = openWindow();
    ASSERT_TRUE(signIn(first));
    // A refresh still in flight does not hold the application open.
    first.rootView().workspaceView()->refreshAction().trigger();
    // The application is shared by all tests, so this setting is on only around exec and is
    // switched off again right after it.
    QApplication::setQuitOnLastWindowClosed(true);
    // The closes are posted as timers because they must happen inside exec. The second comes 20 ms
    // after the first, so the loop has to survive one closed window and end with the last.
    QTimer::singleShot(0, &first, &QWidget::close);
    QTimer::singleShot(20, &second, &QWidget::close);
    bool timedOut = false;
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QApplication::quit();
    });
    QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(shell->windows().empty());
}

TEST_F(ShellTest, SignInWindowComesToTheFrontOnceAndFocusFollowsTheStoredEmail) {
    // With no stored e-mail the cursor belongs in the e-mail field; the second window below has
    // one stored and goes straight to the password.
    state->saveEmail("");
    auto& window = openWindow();
    auto* login = window.rootView().loginView();
    ASSERT_TRUE(processEventsUntil([&] { return login->windowActivations() == 1; }));
    processEventsFor(200);
    EXPECT_TRUE(login->emailField().hasFocus());

    // Later updates of the screen never bring the window forward again.
    QTest::keyClicks(&login->emailField(), "someone");
    login->checkServerButton().click();
    ASSERT_TRUE(processEventsUntil([&] { return state->health().has_value(); }));
    EXPECT_EQ(login->healthPill().label(), QStringLiteral("Server healthy"));
    processEventsFor(100);
    // Still 1 after typing and a health check, so an update of the screen does not pull the window
    // in front of whatever the user has moved to.
    EXPECT_EQ(login->windowActivations(), 1);

    state->saveEmail("someone@example.com");
    auto& second = openWindow();
    processEventsFor(200);
    EXPECT_TRUE(second.rootView().loginView()->passwordField().hasFocus());
}

TEST_F(ShellTest, OverviewReadsCheckWhileTheDatabaseIsDown) {
    // Answers every health request this way, as the start-up task and later loads may each ask.
    // The request itself succeeds with status 200, so "Check" comes from the database flag and not
    // from a failed call.
    server.scriptAlways(
        "GET", "/api/health",
        ScriptedAnswer::json(200, R"({"status":"ok","app":true,"database":false})"));
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    EXPECT_EQ(overviewCardValues(window)[3], "Check");
}

TEST_F(ShellTest, OverviewShowsTheFirstRowsAsPlainTextAndCountsOnlyWhatAwaitsReview) {
    WorkspaceSeed seed;
    for (int i = 1; i <= 7; ++i) {
        seed.projects.push_back(projectJson(i));
    }
    // titleMember is raw JSON with its trailing comma, or nothing at all. This gives three cases:
    // a title with markup, an empty title and no title member.
    const auto entry = [](int number, const std::string& titleMember) {
        return json::Value::parse(R"({"id":"i)" + std::to_string(number) + R"(",)" + titleMember +
                                  R"("rawContent":"<i>raw</i>","sourceType":"NOTE",)"
                                  R"("processingStatus":"PROCESSED"})");
    };
    seed.inbox = {entry(1, R"("title":"<b>Bold</b>",)"),
                  entry(2, R"("title":"",)"),
                  entry(3, ""),
                  entry(4, ""),
                  entry(5, ""),
                  entry(6, "")};
    server.seed(seed);
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    auto* overview =
        qobject_cast<shell::OverviewView*>(window.rootView().workspaceView()->screen());
    ASSERT_NE(overview, nullptr);

    const auto values = overviewCardValues(window);
    EXPECT_EQ(values[0], "7");
    // All six entries are already processed, so none awaits review although the panel lists them.
    EXPECT_EQ(values[2], "0");
    // Seven projects were seeded and six are shown; likewise five of the six inbox entries below.
    // Each seed is one above the limit, so the cut is visible.
    EXPECT_EQ(overview->portfolioPanel().findChildren<look::ProjectRow*>().size(), 6);

    const auto titles =
        overview->reviewQueuePanel().findChildren<QLabel*>(QStringLiteral("inboxTitle"));
    ASSERT_EQ(titles.size(), 5);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("<b>Bold</b>"));
    // An empty title is shown as it is; the "Untitled capture" text is used only when the member
    // is missing.
    EXPECT_EQ(titles[1]->text(), QString());
    EXPECT_EQ(titles[2]->text(), QStringLiteral("Untitled capture"));
    // A QLabel guesses its format by default and would render text that looks like markup, so
    // every label on the screen has to be set to plain text.
    for (const auto* label : overview->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(overview->reviewQueuePanel().findChild<QLabel*>(QStringLiteral("inboxEmpty")),
              nullptr);

    // An empty inbox says so.
    server.seed(WorkspaceSeed{});
    window.rootView().workspaceView()->refreshAction().trigger();
    // The panel is read through the overview pointer taken earlier, so the refresh must redraw
    // this screen in place.
    EXPECT_TRUE(processEventsUntil([&] {
        return overview->reviewQueuePanel().findChild<QLabel*>(QStringLiteral("inboxEmpty")) !=
               nullptr;
    }));
}

TEST(WorkspaceSectionTest, RawValuesIconsAndLookup) {
    const auto& sections = shell::allWorkspaceSections();
    ASSERT_EQ(sections.size(), 10u);
    EXPECT_EQ(shell::rawValue(sections[2]), "Voice + Meetings");
    EXPECT_EQ(shell::icon(sections[7]), "point.3.connected.trianglepath.dotted");
    // The lookup takes the exact raw value: the lower-case "overview" and "Web " with a trailing
    // space both find nothing.
    EXPECT_EQ(shell::workspaceSection("Index Diagnostics"), WorkspaceSection::indexDiagnostics);
    EXPECT_EQ(shell::workspaceSection("overview"), std::nullopt);
    EXPECT_EQ(shell::workspaceSection("Web "), std::nullopt);
}

TEST_F(ShellTest, MetricCardsWrapByTheColumnRule) {
    shell::MetricGrid grid;
    const struct {
        int width;
        int columns;
    } cases[] = {{900, 4}, {700, 3}, {500, 2}, {300, 1}};
    for (const auto& c : cases) {
        grid.resize(c.width, 300);
        grid.show();
        // The column count follows from the laid-out width, so the resize and show events have to
        // be handled before it is read.
        processEventsFor(20);
        EXPECT_EQ(grid.columns(), c.columns) << c.width;
        // Cards fill the grid row by row.
        EXPECT_EQ(grid.cards()[1]->y() == grid.cards()[0]->y(), c.columns > 1) << c.width;
    }
}

TEST(MetricGridTest, ColumnRule) {
    const struct {
        int width;
        int columns;
    } cases[] = {{882, 4}, {881, 3}, {658, 3}, {657, 2}, {434, 2}, {433, 1}, {100, 1}};
    for (const auto& c : cases) {
        // The rule is capped at 4 here, the number of cards the overview has.
        EXPECT_EQ(std::min(shell::metricColumns(c.width), 4), c.columns) << c.width;
    }
}

} // namespace
} // namespace qm::testing
