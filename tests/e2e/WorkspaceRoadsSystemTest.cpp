// The workspace roads of the whole application: signing in and the overview with its refresh
// and an ended session; then capturing, asking, creating a project and a task and filtering
// the tasks, each checked on the screen and in what the workspace server received.

#include "CompanionFixture.hpp"
#include "app/shell/OverviewView.hpp"
#include "look/MetricCard.hpp"
#include "screens/workspace/AskView.hpp"
#include "screens/workspace/CaptureView.hpp"
#include "screens/workspace/NewProjectSheet.hpp"
#include "screens/workspace/ProjectsView.hpp"
#include "screens/workspace/QuestionField.hpp"
#include "screens/workspace/RecordListModel.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/TasksView.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

// The helpers look at both ends: one reads the numbers shown on the screen, the others count the
// records the server holds. Expected values are thus worked out from the server's own data instead
// of being written into the tests.
class WorkspaceRoadsSystemTest : public CompanionFixture {
protected:
    // Gives the card texts in the order of the cards, which the tests index by position. The cast
    // yields null while another screen is shown, and the result is then empty, so check for that
    // before indexing.
    std::vector<std::string> overviewValues() {
        auto* overview = qobject_cast<shell::OverviewView*>(workspace()->screen());
        std::vector<std::string> values;
        if (overview == nullptr) {
            return values;
        }
        for (const auto* card : overview->metrics().cards()) {
            values.push_back(card->value().toStdString());
        }
        return values;
    }

    // Qt matches a shortcut against the active window, so the window is made active before the key
    // is sent. The wait gives up after two seconds and its result is ignored: the key is sent
    // anyway, and a refresh that did not happen shows up in the caller's own wait.
    void pressCtrlR() {
        window().activateWindow();
        QApplication::setActiveWindow(&window());
        processEventsUntil([&] { return QApplication::activeWindow() == &window(); }, 2s);
        QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier);
    }

    // The projects the workspace lists: every one that is not archived.
    std::size_t listedProjects() const {
        // One local holds the contents, so both iterators below belong to the same list.
        const auto contents = server.contents();
        return static_cast<std::size_t>(std::count_if(
            contents.projects.begin(), contents.projects.end(), [](const auto& project) {
                return project["status"].template get<std::string>() != "ARCHIVED";
            }));
    }

    std::size_t openTasks() const {
        const auto contents = server.contents();
        return static_cast<std::size_t>(
            std::count_if(contents.tasks.begin(), contents.tasks.end(), [](const auto& task) {
                const auto status = task["status"].template get<std::string>();
                return status != "DONE" && status != "CANCELLED";
            }));
    }
};

TEST_F(WorkspaceRoadsSystemTest, SignInOverviewRefreshAndAnEndedSession) {
    start();
    ASSERT_NE(window().rootView().loginView(), nullptr);
    ASSERT_TRUE(signIn());
    const auto login = requestsTo("POST", "/api/auth/login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(json::parse(login[0].body)["email"], server.account().email);

    // The overview counts what the server holds.
    const auto projects = listedProjects();
    // Read before the project is added, so that the refresh has an old number to differ from.
    auto values = overviewValues();
    // Stops the test here if a card is missing, since the lines below index up to 3.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], std::to_string(projects));
    EXPECT_EQ(values[1], std::to_string(openTasks()));
    EXPECT_EQ(values[3], "Online");

    // Ctrl+R reads everything again and the overview follows.
    server.addProject({{"id", "proj_new"},
                       {"name", "Lighthouse"},
                       {"slug", "lighthouse"},
                       {"status", "ACTIVE"},
                       {"health", "ON_TRACK"},
                       {"priority", "LOW"},
                       {"progress", 0}});
    // Forgets the requests made while signing in. Without this the two checks after the refresh
    // could pass on those older requests.
    server.clearRequests();
    pressCtrlR();
    // The text must become the old count plus one, so "3" has to turn into "4". The emptiness
    // check comes first because there is no element 0 while the overview is not the current
    // screen.
    ASSERT_TRUE(processEventsUntil([&] {
        return !overviewValues().empty() && overviewValues()[0] == std::to_string(projects + 1);
    }));
    EXPECT_FALSE(requestsTo("GET", "/api/projects").empty());
    EXPECT_FALSE(requestsTo("GET", "/api/health").empty());

    // A 401 on the next refresh returns to the sign-in screen with the address and e-mail.
    server.expireSessions();
    pressCtrlR();
    ASSERT_TRUE(processEventsUntil([&] { return window().rootView().loginView() != nullptr; }));
    auto* screen = window().rootView().loginView();
    // Lets events still queued when the screen appeared run before its fields are read.
    processEventsFor(50ms);
    EXPECT_EQ(screen->serverField().text().toStdString(), server.baseURL());
    EXPECT_EQ(screen->emailField().text().toStdString(), server.account().email);
    EXPECT_TRUE(screen->passwordField().text().isEmpty());
}

// The later steps build on the earlier ones: the project made through the sheet is the one the
// task is filed under and the one the filter selects.
TEST_F(WorkspaceRoadsSystemTest, CaptureAskCreateAndFilter) {
    start();
    ASSERT_TRUE(signIn());
    server.clearRequests();

    // Capture: a note, a pasted conversation, an imported conversation link.
    auto& capture = show<screens::CaptureView>(WorkspaceSection::capture);
    // The enumerator's number is used as the index among the buttons, so the buttons must stand in
    // the order of CaptureMode.
    const auto mode = [&](screens::CaptureMode chosen) {
        child<QWidget>(capture, "captureType")
            .findChildren<QAbstractButton*>()
            .at(static_cast<int>(chosen))
            ->click();
    };
    // Counts the requests before the click and waits for one more, so an earlier send to the same
    // path is not mistaken for this one. It then waits for loading to end, so the next step starts
    // from a settled form. A failed ASSERT leaves just this lambda; the test itself goes on.
    const auto send = [&](const std::string& path) {
        const auto before = requestsTo("POST", path).size();
        auto& primary = child<QPushButton>(capture, "primaryAction");
        ASSERT_TRUE(primary.isEnabled()) << path;
        primary.click();
        ASSERT_TRUE(waitForRequests("POST", path, before + 1)) << path;
        ASSERT_TRUE(processEventsUntil([&] { return !state().isLoading(); }));
        processEventsFor(30ms);
    };
    child<QLineEdit>(capture, "captureTitle").setText("Standup");
    child<QPlainTextEdit>(capture, "captureContent").setPlainText("Ship the beta on Friday");
    send("/api/inbox");
    // The whole body is compared, so an extra field fails as well as a wrong one.
    EXPECT_EQ(lastBody("POST", "/api/inbox"),
              json::parse(R"({"title":"Standup","content":"Ship the beta on Friday",)"
                          R"("sourceType":"NOTE"})"));
    // The list is looked up anew on each pass and may be null or empty at first. The new note must
    // be in the top row.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto* list = capture.findChild<screens::RowListView*>("recentInbox");
        return list && list->model()->rowCount() > 0 &&
               list->model()->index(0, 0).data().toString() == QStringLiteral("Standup");
    }));
    EXPECT_TRUE(child<QPlainTextEdit>(capture, "captureContent").toPlainText().isEmpty());

    mode(screens::CaptureMode::conversation);
    child<QPlainTextEdit>(capture, "captureContent").setPlainText("User: hi\nAssistant: hello");
    auto& project = child<QComboBox>(capture, "captureProject");
    // Chooses by the stored id, not the visible label. An id that is not in the box gives -1,
    // which selects nothing, and the projectId check below would fail.
    project.setCurrentIndex(project.findData(QStringLiteral("proj_harbor")));
    send("/api/conversations/paste");
    EXPECT_EQ(lastBody("POST", "/api/conversations/paste")["projectId"], "proj_harbor");
    EXPECT_EQ(lastBody("POST", "/api/conversations/paste")["content"],
              "User: hi\nAssistant: hello");

    mode(screens::CaptureMode::conversationURL);
    // The spaces around the address are deliberate: the expected body has none, so they must be
    // trimmed before sending.
    child<QLineEdit>(capture, "captureSourceURL").setText(" https://chat.example.com/share/7 ");
    send("/api/conversations/import-url");
    EXPECT_EQ(lastBody("POST", "/api/conversations/import-url"),
              json::parse(R"({"url":"https://chat.example.com/share/7"})"));
    EXPECT_FALSE(state().errorMessage().has_value()) << state().errorMessage().value_or("");

    // Ask a question: the answer is shown on a card.
    auto& ask = show<screens::AskView>(WorkspaceSection::ask);
    child<screens::QuestionField>(ask, "question").setPlainText("How is atlas migration doing?");
    child<QPushButton>(ask, "ask").click();
    ASSERT_TRUE(processEventsUntil([&] { return ask.messages().rowCount() == 1; }));
    EXPECT_EQ(lastBody("POST", "/api/ask")["question"], "How is atlas migration doing?");
    EXPECT_EQ(ask.messages().at(0).answer, "These projects match: Atlas Migration.");

    // Create a project through the sheet; it becomes the selection.
    auto& projects = show<screens::ProjectsView>(WorkspaceSection::projects);
    const auto before = projects.projectModel().rowCount();
    projects.newProjectAction().trigger();
    processEventsFor(30ms);
    auto* sheet = projects.findChild<screens::NewProjectSheet*>();
    ASSERT_NE(sheet, nullptr);
    child<QLineEdit>(*sheet, "projectName").setText("Orbit");
    // Turns null when the sheet is destroyed, so the wait below needs the sheet to be deleted, not
    // just hidden. The plain pointer must not be used after that.
    const QPointer<screens::NewProjectSheet> open(sheet);
    child<QPushButton>(*sheet, "createProject").click();
    ASSERT_TRUE(processEventsUntil([&] { return open.isNull(); }));
    EXPECT_EQ(lastBody("POST", "/api/projects")["name"], "Orbit");
    ASSERT_TRUE(
        processEventsUntil([&] { return projects.projectModel().rowCount() == before + 1; }));
    // The new project is expected at the end of the list. The id is copied, so it stays valid when
    // the model changes.
    const auto orbit = projects.projectModel().records().back().id;
    EXPECT_EQ(state().selectedProjectID(), orbit);

    // A task for it, then the filters.
    auto& tasks = show<screens::TasksView>(WorkspaceSection::tasks);
    ASSERT_TRUE(processEventsUntil([&] { return !requestsTo("GET", "/api/tasks").empty(); }));
    auto& title = child<QLineEdit>(tasks, "newTaskTitle");
    title.setText("Write the launch checklist");
    auto& taskProject = child<QComboBox>(tasks, "newTaskProject");
    taskProject.setCurrentIndex(taskProject.findData(QString::fromStdString(orbit)));
    child<QPushButton>(tasks, "addTask").click();
    // The emptied title field is the sign that the task was accepted; the request body is read
    // after that.
    ASSERT_TRUE(processEventsUntil([&] { return title.text().isEmpty(); }));
    const auto created = lastBody("POST", "/api/tasks");
    EXPECT_EQ(created["title"], "Write the launch checklist");
    EXPECT_EQ(created["projectId"], orbit);

    // Taken after the task was created and before the filter changes, so the extra fetch waited
    // for comes after the choice of project.
    const auto fetches = requestsTo("GET", "/api/tasks").size();
    auto& projectFilter = child<QComboBox>(tasks, "projectFilter");
    projectFilter.setCurrentIndex(projectFilter.findData(QString::fromStdString(orbit)));
    ASSERT_TRUE(waitForRequests("GET", "/api/tasks", fetches + 1));
    // The project is new, so its single task must be the whole list. The size is tested before the
    // first element is read.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& shown = tasks.taskModel().records();
        return shown.size() == 1 && shown[0].title == "Write the launch checklist";
    }));
    // No step here sets the open filter, so it has to be in force already, and choosing a project
    // must add to it, not replace it.
    EXPECT_EQ(requestsTo("GET", "/api/tasks").back().query, "filter=open&projectId=" + orbit);
    EXPECT_EQ(tasks.taskListTitle().toStdString(), "Open tasks for Orbit");
    EXPECT_FALSE(state().errorMessage().has_value()) << state().errorMessage().value_or("");
}

} // namespace
} // namespace qm::testing
