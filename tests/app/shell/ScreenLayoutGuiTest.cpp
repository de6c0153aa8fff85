// Every screen of the workspace window and the sign-in screen, at the minimum and the default
// window size, with records whose texts run long: no view scrolls sideways, no control lies
// outside the views that hold it, no label is cut, and scroll bars show only when there is
// something to scroll. The window's toolbar holds a screen's own items while it is shown, so
// every screen starts at the same height.

#include "LongNames.hpp"
#include "ShellFixture.hpp"
#include "app/shell/WorkspaceSection.hpp"
#include "look/Palette.hpp"
#include "screens/workspace/AskView.hpp"
#include "screens/workspace/TasksView.hpp"
#include "support/qt/ContrastChecks.hpp"
#include "support/qt/LayoutChecks.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

// Opens real windows on a fake server's records and measures what they lay out and draw. The long
// records go into the server's options, which ShellFixture receives at construction, so they are
// in place before a window signs in. The window tests sign in first, because the workspace view is
// used from then on, then switch sections and let the layout settle before they measure. The last
// test needs no window and checks the contrast arithmetic on known colours.
ServerOptions longNamesOptions() {
    ServerOptions options;
    options.seed = longNamesWorkspace();
    return options;
}

// The parameter is the window size. ShellFixture supplies the windows, the sign-in and the shared
// state.
class ScreenLayoutTest : public ::testing::TestWithParam<QSize>, public ShellFixture {
protected:
    ScreenLayoutTest()
        : ShellFixture(longNamesOptions()) {}

    // Runs once, before the first test object is built, so the application and its light
    // appearance exist before any window does.
    static void SetUpTestSuite() { look::applyLightAppearance(guiApplication("offscreen")); }

    shell::MainWindow& openWindowAtSize() {
        auto& window = openWindow();
        window.resize(GetParam());
        settleLayout();
        return window;
    }

    // Settles the layout itself, so callers may change the screen and call it straight away. The
    // message carries the window's actual size, not the requested one.
    static void expectNoFaults(const QWidget& window, const std::string& screen) {
        settleLayout();
        const auto faults = layoutFaults(window);
        EXPECT_TRUE(faults.empty())
            << screen << " at " << window.width() << "x" << window.height() << ":\n"
            << joinFaults(faults);
    }

    // Finds by type and name together, so a widget of the right name but another type counts as
    // missing. Throwing ends the test with the name in the message instead of following a null
    // pointer.
    template <class Widget>
    static Widget& child(const QWidget& root, const char* name) {
        auto* found = root.findChild<Widget*>(QString::fromUtf8(name));
        if (found == nullptr) {
            throw std::logic_error(std::string("no child named ") + name);
        }
        return *found;
    }
};

TEST_P(ScreenLayoutTest, EveryScreenFitsItsViewWithLongNames) {
    auto& window = openWindowAtSize();
    // An exact match is required: if the content needed more room than the requested size, the
    // window would have grown.
    ASSERT_EQ(window.size(), GetParam());
    // The sign-in screen has to be checked here, before signing in moves the window on to the
    // workspace.
    expectNoFaults(window, "sign-in");
    ASSERT_TRUE(signIn(window));
    auto& workspace = *window.rootView().workspaceView();

    // Segments count from 0, and the cases below use 1 and 2. The screen is looked up at the
    // moment of the call, because changing sections replaces it and a kept pointer would go stale.
    const auto chooseCaptureMode = [&](int segment) {
        child<QWidget>(*workspace.screen(), "captureType")
            .findChildren<QAbstractButton*>()
            .at(segment)
            ->click();
    };
    const struct {
        const char* name;
        WorkspaceSection section;
        // Further steps to take once the section is shown; left empty where the screen is checked
        // as it opens.
        std::function<void()> then;
    } cases[] = {
        {"overview", WorkspaceSection::overview, {}},
        {"projects (the long project selected)", WorkspaceSection::projects, {}},
        {"capture: note", WorkspaceSection::capture, {}},
        {"capture: paste conversation", WorkspaceSection::capture,
         [&] {
             chooseCaptureMode(1);
         }},
        {"capture: import URL", WorkspaceSection::capture,
         [&] {
             chooseCaptureMode(2);
         }},
        {"ask: suggestions", WorkspaceSection::ask, {}},
        {"ask: a long question answered", WorkspaceSection::ask,
         [&] {
             auto* ask = qobject_cast<screens::AskView*>(workspace.screen());
             // The 18 characters repeated 20 times with 19 spaces between them make a question of
             // 379 characters, long enough to need wrapping.
             child<QPlainTextEdit>(*ask, "question")
                 .setPlainText(QString::fromStdString(repeated("Where do we stand?", 20)));
             child<QAbstractButton>(*ask, "ask").click();
             ASSERT_TRUE(processEventsUntil([&] { return ask->messages().rowCount() == 1; }));
         }},
        {"tasks", WorkspaceSection::tasks,
         [&] {
             // The check waits until loading has ended, so that it measures the filled list.
             ASSERT_TRUE(processEventsUntil([&] { return !state->isLoading(); }));
         }},
    };
    for (const auto& c : cases) {
        // Passing through another section makes the next one build a new screen. Without it, three
        // capture cases in a row would share one screen, and the import URL case would start from
        // the paste mode chosen before it.
        workspace.setSection(WorkspaceSection::web);
        workspace.setSection(c.section);
        settleLayout();
        // Calling an empty std::function would throw.
        if (c.then) {
            c.then();
        }
        expectNoFaults(window, c.name);
    }
}

// Covers all TEST_P tests of this fixture, also those defined further down, because the suite is
// put together when the program runs.
INSTANTIATE_TEST_SUITE_P(MinimumAndDefaultWindow, ScreenLayoutTest,
                         ::testing::Values(QSize(1180, 760), QSize(1280, 820)),
                         [](const ::testing::TestParamInfo<QSize>& size) {
                             return std::to_string(size.param.width()) + "x" +
                                    std::to_string(size.param.height());
                         });

TEST_P(ScreenLayoutTest, TasksScrollAsOnePageShowingEveryRow) {
    auto& window = openWindowAtSize();
    ASSERT_TRUE(signIn(window));
    auto& workspace = *window.rootView().workspaceView();
    workspace.setSection(WorkspaceSection::tasks);
    auto* tasks = qobject_cast<screens::TasksView*>(workspace.screen());
    // The rows arrive after the section is shown, so the geometry is read once at least five are
    // in the model.
    ASSERT_TRUE(processEventsUntil([&] { return tasks->taskModel().rowCount() >= 5; }));
    settleLayout();
    auto& list = child<QAbstractItemView>(*tasks, "taskList");
    // The list is as tall as its rows: it never scrolls on its own.
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    // The last row's index is the row count minus one; if its bottom edge fits in the viewport,
    // the rows above it fit too.
    EXPECT_GE(list.viewport()->height(),
              list.visualRect(list.model()->index(tasks->taskModel().rowCount() - 1, 0)).bottom());
    // The page holds it and scrolls down to its end.
    auto* page = qobject_cast<QAbstractScrollArea*>(list.parentWidget());
    // Climbs from the list towards the window and stops at the nearest enclosing scroll area, so
    // the test does not depend on how many plain widgets lie between them.
    for (QWidget* at = list.parentWidget(); page == nullptr && at; at = at->parentWidget()) {
        page = qobject_cast<QAbstractScrollArea*>(at);
    }
    ASSERT_NE(page, nullptr);
    // A maximum above 0 means that the content is taller than the page, so the seed must hold
    // enough rows to overflow at the larger window size too.
    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
}

TEST_P(ScreenLayoutTest, AScreensToolbarItemsShowInTheWindowsToolbarAndEveryScreenStartsLevel) {
    auto& window = openWindowAtSize();
    ASSERT_TRUE(signIn(window));
    auto& workspace = *window.rootView().workspaceView();
    auto& bar = workspace.detailToolBar();
    // Collects the visible actions that have a text, in toolbar order; separators and other
    // entries without text are left out.
    const auto shownItems = [&] {
        std::vector<std::string> texts;
        for (const QAction* action : bar.actions()) {
            if (action->isVisible() && !action->text().isEmpty()) {
                texts.push_back(action->text().toStdString());
            }
        }
        return texts;
    };
    // The lists are compared as vectors, so order counts: "New Project" has to come before "Sync".
    // The repository screen is expected to add no items at all.
    const struct {
        WorkspaceSection section;
        std::vector<std::string> items;
    } cases[] = {
        {WorkspaceSection::overview, {"Sync"}},
        {WorkspaceSection::projects, {"New Project", "Sync"}},
        {WorkspaceSection::repository, {}},
        {WorkspaceSection::indexDiagnostics, {"Run Index Self-Check", "Sync"}},
        {WorkspaceSection::tasks, {"Sync"}},
    };
    // The first case sets the height and the later ones must match it, so no pixel value is fixed
    // here. A toolbar that shrank when empty would be caught at the repository case.
    std::optional<int> top;
    for (const auto& c : cases) {
        workspace.setSection(c.section);
        settleLayout();
        EXPECT_EQ(shownItems(), c.items) << shell::rawValue(c.section);
        const int screenTop = workspace.screen()->mapTo(&window, QPoint(0, 0)).y();
        if (!top) {
            top = screenTop;
        }
        EXPECT_EQ(screenTop, *top) << shell::rawValue(c.section);
    }
    // The toolbar's button is the screen's action: pressing it opens the sheet.
    workspace.setSection(WorkspaceSection::projects);
    settleLayout();
    QToolButton* newProject = nullptr;
    // The toolbar makes a tool button for an action, so the button is found by its visible text.
    for (auto* button : bar.findChildren<QToolButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("New Project")) {
            newProject = button;
        }
    }
    ASSERT_NE(newProject, nullptr);
    newProject->click();
    EXPECT_TRUE(processEventsUntil([&] {
        return workspace.screen()->findChild<QDialog*>() != nullptr &&
               workspace.screen()->findChild<QDialog*>()->isVisible();
    }));
}

// The row delegates' text, selected and not, and every other text of these screens: at least
// 4.5:1 on what lies under it.
TEST_P(ScreenLayoutTest, EveryTextReadsAtLeastFourAndAHalfToOne) {
    auto& window = openWindowAtSize();
    // Texts must be found before their contrast is judged; a window in which none were found would
    // otherwise pass with no faults.
    const auto expectLegible = [&](const std::string& screen) {
        settleLayout();
        const auto texts = drawnTexts(window);
        EXPECT_FALSE(texts.empty()) << screen;
        const auto faults = contrastFaults(window);
        EXPECT_TRUE(faults.empty()) << screen << ":\n" << joinFaults(faults);
    };
    expectLegible("sign-in");
    ASSERT_TRUE(signIn(window));
    auto& workspace = *window.rootView().workspaceView();
    // The sidebar's selected section row, the projects list's selected row, the task, inbox
    // and answer rows.
    for (const auto section : {WorkspaceSection::overview, WorkspaceSection::projects,
                               WorkspaceSection::capture, WorkspaceSection::tasks}) {
        workspace.setSection(section);
        // Waits for the records, so that the rows' texts are judged and not a page that is still
        // loading.
        ASSERT_TRUE(processEventsUntil([&] { return !state->isLoading(); }));
        expectLegible(std::string(shell::rawValue(section)));
    }
    // Handled apart from the loop because an answer row exists only after a question has been
    // asked.
    workspace.setSection(WorkspaceSection::ask);
    auto* ask = qobject_cast<screens::AskView*>(workspace.screen());
    child<QPlainTextEdit>(*ask, "question").setPlainText(QStringLiteral("What is blocked?"));
    child<QAbstractButton>(*ask, "ask").click();
    ASSERT_TRUE(processEventsUntil([&] { return ask->messages().rowCount() == 1; }));
    expectLegible("ask");
}

TEST(TextContrastTest, TheRatioFollowsTheGuidelines) {
    // Black on white is the largest ratio: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // This grey has a relative luminance of about 0.181, so 1.05 / 0.231 gives about 4.54, just
    // above the 4.5 limit.
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A translucent ink counts as the colour it shows.
    EXPECT_EQ(composite(QColor(0, 0, 0, 128), Qt::white).red(), 127);
}

} // namespace
} // namespace qm::testing
