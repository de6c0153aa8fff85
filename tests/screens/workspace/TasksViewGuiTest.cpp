// The Tasks screen against the fake workspace server: the fetch of each filter on the wire,
// creating a task, a failed create keeping its title, fetches answering in order, and an ended
// session returning to sign-in.

#include "ScreenFixture.hpp"
#include "screens/workspace/TasksView.hpp"
#include "support/qt/LayoutChecks.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace qm::testing {
namespace {

using screens::TasksView;

// Every test starts from the demo workspace plus one project and task of its own, added before
// sign-in. The view is built on the fixture's state by reference, so it is held in this derived
// class: it is destroyed before the base class's state and server.
class TasksViewTest : public ScreenFixture {
protected:
    TasksViewTest() {
        // The id holds a plus sign, which a query must carry as %2B because a bare plus can be
        // read as a space. The name holds an ampersand and has to reach the title unchanged.
        server.addProject({{"id", "proj+plus"},
                           {"name", "Plus & Minus"},
                           {"slug", "plus-minus"},
                           {"status", "ACTIVE"},
                           {"health", "ON_TRACK"},
                           {"priority", "LOW"},
                           {"progress", 0}});
        server.addTask(
            {{"id", "task_plus"},
             {"title", "Count the plus signs"},
             {"status", "BLOCKED"},
             {"priority", "HIGH"},
             {"project", {{"id", "proj+plus"}, {"name", "Plus & Minus"}, {"slug", "p"}}}});
    }

    void openScreen() {
        // Sign-in comes first because it ends by clearing the server's request log. The fetch
        // counted below is therefore the screen's own first one, and every later count in a test
        // starts from 1.
        signIn();
        screen = std::make_unique<TasksView>(*state);
        screen->resize(1100, 900);
        screen->show();
        ASSERT_TRUE(fetchesDone(1));
        settle();
    }

    // Waits until `count` task fetches were sent and the last one was applied.
    bool fetchesDone(std::size_t count) {
        // Both conditions are needed: a recorded request only proves that the fetch was sent,
        // while the end of loading shows that its answer was dealt with. The count is a lower
        // bound, so tests that forbid extra fetches compare the exact number after settle().
        return processEventsUntil(
            [&] { return requestsTo("GET", "/api/tasks").size() >= count && !state->isLoading(); });
    }

    // The query of the newest task fetch.
    std::string lastTaskQuery() { return requestsTo("GET", "/api/tasks").back().query; }

    // Reads the titles from the model in row order, so a test sees what the list is given and not
    // what the server holds.
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> titles;
        for (const auto& task : screen->taskModel().records()) {
            titles.push_back(task.title);
        }
        return titles;
    }

    // A missing name throws inside child(), so callers can use the reference without a check.
    QComboBox& picker(const char* name) { return child<QComboBox>(*screen, name); }
    void chooseScope(int index) {
        // Clicks the button as a user would, so its signals run. The position follows the order of
        // the child buttons: 1 is overdue and 2 is all.
        child<QWidget>(*screen, "scope").findChildren<QAbstractButton*>().at(index)->click();
    }
    // An unknown id gives -1, which would clear the box's choice when passed to setCurrentIndex.
    int indexOfProject(QComboBox& box, const char* id) {
        return box.findData(QString::fromUtf8(id));
    }

    std::unique_ptr<TasksView> screen;
};

TEST_F(TasksViewTest, FirstDisplayFetchesOpenTasksForAllProjects) {
    openScreen();
    // Pickers left on their first entries add no parameter to the query.
    EXPECT_EQ(lastTaskQuery(), "filter=open");
    EXPECT_EQ(screen->taskListTitle().toStdString(), "Open tasks for all projects");
    EXPECT_EQ(child<QLabel>(*screen, "taskCount").text().toStdString(),
              std::to_string(state->tasks().size()));
    EXPECT_EQ(screen->taskModel().records(), state->tasks());
    expectPlainTextLabels(*screen);
}

// The steps build on one another on a single screen, so each query also proves that the filters
// chosen earlier were kept.
TEST_F(TasksViewTest, EachFilterIsSentOnceEncodedAndTheTitleFollowsAtOnce) {
    openScreen();
    struct Step {
        std::function<void()> choose;
        std::string query;
        std::string title;
    };
    // For example, the third step changes only the status, yet its query still carries the overdue
    // scope of step one and the project of step two. Index 0 in either picker drops that parameter
    // again.
    const std::vector<Step> steps{
        {[&] { chooseScope(1); }, "filter=overdue", "Overdue tasks for all projects"},
        {[&] {
             picker("projectFilter")
                 .setCurrentIndex(indexOfProject(picker("projectFilter"), "proj+plus"));
         },
         "filter=overdue&projectId=proj%2Bplus", "Overdue tasks for Plus & Minus"},
        {[&] { picker("statusFilter").setCurrentIndex(4); },
         "filter=overdue&projectId=proj%2Bplus&status=BLOCKED", "Overdue tasks for Plus & Minus"},
        {[&] { chooseScope(2); }, "filter=all&projectId=proj%2Bplus&status=BLOCKED",
         "All tasks for Plus & Minus"},
        {[&] { picker("statusFilter").setCurrentIndex(0); }, "filter=all&projectId=proj%2Bplus",
         "All tasks for Plus & Minus"},
        {[&] { picker("projectFilter").setCurrentIndex(0); }, "filter=all",
         "All tasks for all projects"},
        {[&] { picker("statusFilter").setCurrentIndex(6); }, "filter=all&status=CANCELLED",
         "All tasks for all projects"},
    };
    for (const Step& step : steps) {
        // The first step starts with 1 fetch logged, waits for 2 and must still count 2 after
        // settling. A choice that fetched twice would show up as 3.
        const auto before = requestsTo("GET", "/api/tasks").size();
        step.choose();
        // Checked before the event loop runs again, so the title has to change within the choice
        // itself and not with the answer.
        EXPECT_EQ(screen->taskListTitle().toStdString(), step.title);
        ASSERT_TRUE(fetchesDone(before + 1)) << step.query;
        settle();
        EXPECT_EQ(lastTaskQuery(), step.query);
        EXPECT_EQ(requestsTo("GET", "/api/tasks").size(), before + 1) << step.query;
    }
    // The last answer is shown: every cancelled task of the workspace, and only those.
    ASSERT_FALSE(screen->taskModel().records().empty());
    for (const auto& task : screen->taskModel().records()) {
        EXPECT_EQ(task.status, "CANCELLED");
    }

    // Choosing the scope a filter already has fetches nothing.
    const auto before = requestsTo("GET", "/api/tasks").size();
    // The fourth step already chose this scope and no later step changed it. Settling first gives
    // an unwanted fetch time to be logged.
    chooseScope(2);
    settle();
    EXPECT_EQ(requestsTo("GET", "/api/tasks").size(), before);
}

// Holds one answer back while the filters change twice, then checks that the late answer neither
// stays on screen nor leads to one fetch per change.
TEST_F(TasksViewTest, AnOlderFetchNeverReplacesTheNewerFilter) {
    openScreen();
    // The "overdue" fetch is held; the user moves on to "all" meanwhile.
    server.scriptNext("GET", "/api/tasks", ScriptedAnswer::serverOwn().held());
    chooseScope(1);
    // The filters may move on only once the overdue fetch is held at the server. Otherwise the
    // changes might not fall within the wait this test is about.
    ASSERT_TRUE(server.waitForHeld(1));
    chooseScope(2);
    // A second change during the same wait. Together with the scope above it must lead to a single
    // further fetch that carries both.
    picker("statusFilter").setCurrentIndex(5);
    settle();
    server.releaseHeld();
    ASSERT_TRUE(fetchesDone(3));
    settle();

    // The changes made while a fetch was awaited are fetched once, after its answer.
    const auto fetches = requestsTo("GET", "/api/tasks");
    // Entry 0 is the fetch made on opening. With the held one at 1 and the combined one at 2, the
    // query "filter=all" without a status was never sent in between.
    EXPECT_EQ(fetches.at(1).query, "filter=overdue");
    EXPECT_EQ(fetches.at(2).query, "filter=all&status=DONE");
    ASSERT_FALSE(screen->taskModel().records().empty());
    for (const auto& task : screen->taskModel().records()) {
        EXPECT_EQ(task.status, "DONE");
    }
    EXPECT_EQ(screen->taskListTitle().toStdString(), "All tasks for all projects");
}

TEST_F(TasksViewTest, AddSendsTheTitleAsTypedAndKeepsTheProjectForTheNext) {
    openScreen();
    auto& title = child<QLineEdit>(*screen, "newTaskTitle");
    auto& add = child<QPushButton>(*screen, "addTask");
    // White space alone does not count as a title, but spaces around a real title are neither
    // refused nor trimmed, as the body below shows.
    title.setText(" \n ");
    EXPECT_FALSE(add.isEnabled());
    title.setText("  Write the runbook ");
    ASSERT_TRUE(add.isEnabled());
    picker("newTaskProject").setCurrentIndex(indexOfProject(picker("newTaskProject"), "proj+plus"));
    add.click();
    // The field is emptied only when the create succeeds; the failing create in the next test
    // keeps its text. An empty field is thus the sign that the body can be read.
    ASSERT_TRUE(processEventsUntil([&] { return title.text().isEmpty(); }));

    const auto body = lastBody("/api/tasks");
    EXPECT_EQ(body, json::parse(R"({"title":"  Write the runbook ","status":"TODO",)"
                                R"("priority":"MEDIUM","projectId":"proj+plus"})"));
    // The create ends with a fetch of the screen's own filters.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto shown = shownTitles();
        return std::find(shown.begin(), shown.end(), "  Write the runbook ") != shown.end();
    }));
    // Only the title is cleared after a create; the project stays chosen for the next task.
    EXPECT_EQ(picker("newTaskProject").currentText().toStdString(), "Plus & Minus");
}

TEST_F(TasksViewTest, AFailedCreateKeepsTheTitleAndStillFetches) {
    openScreen();
    server.scriptNext("POST", "/api/tasks", ScriptedAnswer::json(500, R"({"error":"Disk full."})"));
    auto& title = child<QLineEdit>(*screen, "newTaskTitle");
    title.setText("Keep me");
    // Counted before the click, so the fetch that follows the failed create can be told from the
    // one made on opening.
    const auto fetchesBefore = requestsTo("GET", "/api/tasks").size();
    child<QPushButton>(*screen, "addTask").click();
    ASSERT_TRUE(processEventsUntil([&] { return state->errorMessage().has_value(); }));
    ASSERT_TRUE(waitForRequests("GET", "/api/tasks", fetchesBefore + 1));
    settle();
    // Read after the follow-up fetch was sent and events were settled: that fetch must not wipe
    // out the message of the failed create.
    EXPECT_EQ(*state->errorMessage(), "Disk full.");
    EXPECT_EQ(title.text().toStdString(), "Keep me");
}

TEST_F(TasksViewTest, AnEndedSessionOnAFetchReturnsToSignIn) {
    openScreen();
    // A copy, not a reference, so the comparison at the end is with the rows from before the
    // session ended.
    const auto shown = screen->taskModel().records();
    server.expireSessions();
    child<QPushButton>(*screen, "refreshTasks").click();
    ASSERT_TRUE(processEventsUntil([&] { return !state->isAuthenticated(); }));
    settle();
    // Losing the session signs the user out but leaves the rows already shown in place.
    EXPECT_EQ(screen->taskModel().records(), shown);
    EXPECT_TRUE(state->errorMessage().has_value());
}

TEST_F(TasksViewTest, AWorkspaceRefreshRebuildsThePickersWithoutFetchingOrForgettingTheChoice) {
    openScreen();
    picker("projectFilter").setCurrentIndex(indexOfProject(picker("projectFilter"), "proj_harbor"));
    // Two fetches so far: the opening one and the one for the chosen project. The refresh may add
    // exactly one, which makes the 3 expected below.
    ASSERT_TRUE(fetchesDone(2));
    QCoro::waitFor(state->refreshAll());
    settle();
    // The refresh's own task fetch is the only one: rebuilding the pickers chose nothing.
    EXPECT_EQ(requestsTo("GET", "/api/tasks").size(), 3u);
    EXPECT_EQ(picker("projectFilter").currentText().toStdString(), "Harbor Docs");
    EXPECT_EQ(screen->taskListTitle().toStdString(), "Open tasks for Harbor Docs");
}

// The state, not the view, owns the running fetch, so destroying the view in the middle of it must
// neither crash nor lose the answer.
TEST_F(TasksViewTest, AFetchOutlivesItsScreen) {
    openScreen();
    server.scriptNext("GET", "/api/tasks", ScriptedAnswer::serverOwn().held());
    chooseScope(2);
    ASSERT_TRUE(server.waitForHeld(1));
    // The answer is still held here, so it arrives when there is no view left to receive it.
    screen.reset();
    server.releaseHeld();
    ASSERT_TRUE(processEventsUntil([&] { return !state->isLoading(); }));
    // The answer still reaches the state.
    EXPECT_TRUE(std::any_of(state->tasks().begin(), state->tasks().end(),
                            [](const auto& task) { return task.status == "DONE"; }));
}

TEST_F(TasksViewTest, AnEmptyAnswerShowsTheEmptyState) {
    openScreen();
    // Scripted after the screen has opened, so the empty answer goes to the refresh and replaces
    // rows that were already shown.
    server.scriptNext("GET", "/api/tasks", ScriptedAnswer::json(200, R"({"data":[]})"));
    child<QPushButton>(*screen, "refreshTasks").click();
    ASSERT_TRUE(processEventsUntil([&] { return screen->taskModel().rowCount() == 0; }));
    EXPECT_EQ(child<QLabel>(*screen, "taskCount").text().toStdString(), "0");
    EXPECT_TRUE(child<QWidget>(*screen, "noTasks").isVisible());
    EXPECT_FALSE(child<QWidget>(*screen, "taskList").isVisible());
}

TEST_F(TasksViewTest, AShortListIsAsTallAsItsRowsALongOneScrollsItsRowsInThePagesHeight) {
    openScreen();
    auto& list = child<QAbstractItemView>(*screen, "taskList");
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());

    for (int index = 0; index < 200; ++index) {
        server.addTask({{"id", "task_many_" + std::to_string(index)},
                        {"title", "Task " + std::to_string(index)},
                        {"status", "TODO"},
                        {"priority", "LOW"}});
    }
    child<QPushButton>(*screen, "refreshTasks").click();
    // More than 200, because the open tasks of the demo workspace are listed as well.
    ASSERT_TRUE(processEventsUntil([&] { return screen->taskModel().rowCount() > 200; }));
    // Heights and scroll ranges are valid only once the layout has caught up with the new rows.
    settleLayout();
    // No taller than the page's view: the rows scroll in the list, laid out as they show.
    EXPECT_LT(list.height(), screen->height());
    EXPECT_GT(list.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(joinFaults(layoutFaults(*screen)), "");
}

TEST_F(TasksViewTest, TheTaskListSitsOnARoundedStrokedWhiteCard) {
    openScreen();
    auto& card = child<QWidget>(*screen, "taskListCard");
    // The pixels below are addressed in widget coordinates, which match those of the image at a
    // device pixel ratio of 1.
    const QImage shot = screen->grab().toImage();
    const QPoint origin = card.mapTo(screen.get(), QPoint(0, 0));
    const QRgb white = QColor(Qt::white).rgb();
    // Four pixels below the middle of the top edge lies past the stroke and away from the corners,
    // so this is the card's fill.
    EXPECT_EQ(shot.pixel(origin + QPoint(card.width() / 2, 4)), white);
    // The corner is rounded away, the edge stroked.
    EXPECT_NE(shot.pixel(origin + QPoint(1, 1)), white);
    // Lightness runs from 0 to 255 and white is 255, so a value below 250 means a visible line on
    // the topmost row.
    EXPECT_LT(shot.pixelColor(origin + QPoint(card.width() / 2, 0)).lightness(), 250);
}

} // namespace
} // namespace qm::testing
