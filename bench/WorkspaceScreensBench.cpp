// Measures the Tasks and Projects screens with a large workspace, offscreen, against the fake
// workspace server: the GUI thread's CPU time to apply one fetch's answer and paint the screen,
// and to paint each frame while the list scrolls. Prints `bench.<key>=<value>` lines.
//
//   qm_workspace_screens_bench [tasks] [projects]     (defaults 10000 and 1000)

#include "look/Palette.hpp"
#include "screens/workspace/ProjectsView.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/TasksView.hpp"
#include "state/AppState.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qm;

// CPU time of the calling thread, in milliseconds.
double threadMilliseconds() {
    timespec now{};
    // This clock advances only while the calling thread is on the CPU, so waiting for the server
    // and the work of other threads stay out of every measurement. A reading means nothing alone;
    // subtract two taken on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Turns a non-negative index into a valid day of 2027: the month cycles through 12 and the day
// through 28, so no month is too short. The zero is added when the remainder is below 9, because
// the number printed is one higher. Index 13 gives month 2 and day 14, "2027-02-14T09:00:00Z".
std::string isoDay(int day) {
    return "2027-" + std::string(day % 12 < 9 ? "0" : "") + std::to_string(day % 12 + 1) + "-" +
           std::string(day % 28 < 9 ? "0" : "") + std::to_string(day % 28 + 1) + "T09:00:00Z";
}

// Every value follows from the index alone, so equal counts give equal data and runs can be
// compared.
testing::WorkspaceSeed largeWorkspace(int tasks, int projects) {
    testing::WorkspaceSeed seed;
    const char* healths[] = {"ON_TRACK", "BLOCKED", "AT_RISK", "NEEDS_ATTENTION"};
    for (int index = 0; index < projects; ++index) {
        const std::string id = "proj_" + std::to_string(index);
        json::Value project{{"id", id},
                            {"name", "Project " + std::to_string(index) + " of the long list"},
                            {"slug", "project-" + std::to_string(index)},
                            {"status", "ACTIVE"},
                            {"health", healths[index % 4]},
                            {"priority", "MEDIUM"},
                            {"progress", index % 100},
                            {"objective", "Ship the part of the roadmap numbered " +
                                              std::to_string(index) + " before the review."}};
        // Projects 0, 3, 6 and so on carry a next action, so the list mixes items with and without
        // this text.
        if (index % 3 == 0) {
            project["nextAction"] = "Write up the decisions of the last planning session, then "
                                    "share them with the team for review.";
        }
        seed.projects.push_back(std::move(project));
    }
    const char* statuses[] = {"TODO", "IN_PROGRESS", "WAITING", "BLOCKED"};
    for (int index = 0; index < tasks; ++index) {
        // The max keeps the modulo from dividing by zero when no projects are asked for; every
        // task then names proj_0, which is not in the seed. With 1000 projects, task 2500 belongs
        // to proj_500.
        const int project = index % std::max(projects, 1);
        json::Value task{{"id", "task_" + std::to_string(index)},
                         {"title", "Task " + std::to_string(index) +
                                       ": follow up on the open question from the review"},
                         {"status", statuses[index % 4]},
                         {"priority", "HIGH"},
                         {"project",
                          {{"id", "proj_" + std::to_string(project)},
                           {"name", "Project " + std::to_string(project) + " of the long list"},
                           {"slug", "project-" + std::to_string(project)}}}};
        if (index % 2 == 0) {
            task["description"] = "A longer description that wraps over more than one line in "
                                  "the list, so the row heights differ from row to row as they "
                                  "do in a real workspace with notes on its tasks.";
        }
        // Tasks 0, 5, 10 and so on have no due date, so both cases occur in the list.
        if (index % 5 != 0) {
            task["dueDate"] = isoDay(index);
        }
        seed.tasks.push_back(std::move(task));
    }
    return seed;
}

// Milliseconds of the thread's CPU time, taken over the frames of both passes in scrollFrames.
struct FrameTimes {
    double median = 0;
    double worst = 0;
};

// Scrolls `list` from top to bottom in `frames` steps, painting each step synchronously.
FrameTimes scrollFrames(screens::RowListView& list, int frames) {
    QScrollBar& bar = *list.verticalScrollBar();
    std::vector<double> times;
    // Counting up to and including `frames` paints both ends of the list. With 200 this pass
    // records 201 times and the next one 200. `frames` must be above zero, since it is the divisor
    // below.
    for (int frame = 0; frame <= frames; ++frame) {
        const double start = threadMilliseconds();
        // Multiplying before dividing keeps the integer steps even: with a range of 50000, frame 3
        // of 200 lands at 750. Dividing first would give 0 until the last frame.
        bar.setValue(bar.minimum() + (bar.maximum() - bar.minimum()) * frame / frames);
        // repaint() paints before it returns, so the cost falls between the two clock readings.
        // update() would only queue the paint and leave it out.
        list.viewport()->repaint();
        times.push_back(threadMilliseconds() - start);
    }
    // Then row by row, as a wheel does.
    bar.setValue(bar.maximum() / 2);
    for (int frame = 0; frame < frames; ++frame) {
        const double start = threadMilliseconds();
        // The bar clamps at its maximum, so on a short list the later frames repaint the same
        // position.
        bar.setValue(bar.value() + 3);
        list.viewport()->repaint();
        times.push_back(threadMilliseconds() - start);
    }
    std::sort(times.begin(), times.end());
    // After sorting, the middle element is the median and the last one the worst: of 401 times,
    // index 200 has as many before it as after it.
    return {times[times.size() / 2], times.back()};
}

// The key comes without the "bench." prefix. Counts go through here too, so 10000 tasks print as
// 10000.00.
void print(const char* key, double value) {
    std::printf("bench.%s=%.2f\n", key, value);
}

// Applies answers and paints once everything queued has run; the GUI thread's time from
// `start` on.
double settleAndPaint(QWidget& screen, double start) {
    // Posted events are delivered first, then whatever they set off in turn, so pending updates
    // reach the widgets before the forced paint. `start` may lie well before this call; the
    // thread's work since then is counted as well.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    screen.repaint();
    return threadMilliseconds() - start;
}

} // namespace

int main(int argc, char** argv) {
    const int taskCount = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int projectCount = argc > 2 ? std::stoi(argv[2]) : 1000;
    // QApplication picks its platform plugin while it is constructed, so this must come first. A
    // platform already set in the environment is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    look::applyLightAppearance(application);
    // Holds the settings and data of this run, apart from the user's own. It is declared before
    // the server and the state, so it is destroyed, and the folder removed, after both of them.
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", QDir(folder.path()).filePath(QStringLiteral("data")).toUtf8());

    testing::ServerOptions options;
    options.seed = largeWorkspace(taskCount, projectCount);
    testing::FakeWorkspaceServer server(options);

    auto settings = std::make_shared<app::Settings>(
        QDir(folder.path()).filePath(QStringLiteral("settings.ini")));
    // The address and email come from the fake server itself, so signing in below needs only its
    // password.
    settings->setText(app::Settings::serverAddressKey, QString::fromStdString(server.baseURL()));
    settings->setText(app::Settings::emailKey, QString::fromStdString(server.account().email));
    app::AppStateServices services;
    services.settings = settings;
    app::AppState state(std::move(services));
    // waitFor runs an event loop until the coroutine has finished, so the lines after it can read
    // the state's result directly.
    QCoro::waitFor(state.signIn(server.account().password));
    if (!state.isAuthenticated()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // These counts are what the state holds after sign-in, not the numbers asked for on the
    // command line.
    print("tasks", static_cast<double>(state.tasks().size()));
    print("projects", static_cast<double>(state.projects().size()));

    // When the state last published each list; connected before any screen, so these run
    // before the screens' own slots.
    double tasksPublishedAt = 0;
    double projectsPublishedAt = 0;
    QObject::connect(&state, &app::AppState::tasksChanged, &state,
                     [&] { tasksPublishedAt = threadMilliseconds(); });
    QObject::connect(&state, &app::AppState::projectsChanged, &state,
                     [&] { projectsPublishedAt = threadMilliseconds(); });

    {
        screens::TasksView tasks(state);
        tasks.resize(1180, 900);
        tasks.show();
        // This first fetch and paint go unreported, so the cost of showing the screen for the
        // first time does not enter the samples.
        QCoro::waitFor(state.refreshTasks("all", std::nullopt, std::nullopt));
        settleAndPaint(tasks, threadMilliseconds());

        // Each answer: from the moment the state publishes it until the screen has painted.
        std::vector<double> applies;
        // Runs 0, 2 and 4 ask for "open", runs 1 and 3 for "all". As the fetch before the loop
        // asked for "all", the filter changes on every run.
        for (int run = 0; run < 5; ++run) {
            QCoro::waitFor(
                state.refreshTasks(run % 2 == 0 ? "open" : "all", std::nullopt, std::nullopt));
            // The start is the moment of publishing, so the request before it is left out while
            // the screen's slots, which run during the wait above, are included. If the state
            // publishes more than once in a fetch, the last time counts.
            applies.push_back(settleAndPaint(tasks, tasksPublishedAt));
        }
        std::sort(applies.begin(), applies.end());
        print("tasks_apply_and_paint_ms_median", applies[applies.size() / 2]);
        print("tasks_apply_and_paint_ms_worst", applies.back());
        // The name must match the object name the view gives its list, because the result is
        // dereferenced at once.
        auto& list = *tasks.findChild<screens::RowListView*>(QStringLiteral("taskList"));
        const FrameTimes frames = scrollFrames(list, 200);
        print("tasks_scroll_frame_ms_median", frames.median);
        print("tasks_scroll_frame_ms_worst", frames.worst);
    }
    {
        // The tasks screen was destroyed with its block, so its work no longer adds to the times
        // measured here.
        screens::ProjectsView projects(state);
        projects.resize(1180, 900);
        projects.show();
        settleAndPaint(projects, threadMilliseconds());
        std::vector<double> applies;
        for (int run = 0; run < 5; ++run) {
            // This refreshes more than the projects. The clock starts when they are published, so
            // anything the refresh does on this thread afterwards is part of the sample.
            QCoro::waitFor(state.refreshAll());
            applies.push_back(settleAndPaint(projects, projectsPublishedAt));
        }
        std::sort(applies.begin(), applies.end());
        print("projects_apply_and_paint_ms_median", applies[applies.size() / 2]);
        print("projects_apply_and_paint_ms_worst", applies.back());
        auto& list = *projects.findChild<screens::RowListView*>(QStringLiteral("projectList"));
        const FrameTimes frames = scrollFrames(list, 200);
        print("projects_scroll_frame_ms_median", frames.median);
        print("projects_scroll_frame_ms_worst", frames.worst);
    }
    return 0;
}
