#pragma once

// The Tasks screen: a create row, the scope / project / status filters, and the tasks the
// server answers for them, in its order. The list is the state's task list; the screen only
// has the state fetch it with the current filters.
//
// Fetches run one at a time: a filter change while a fetch is awaited is fetched once that
// answer is in, with the filters as they are then, so an older answer never replaces a newer
// one.

#include "screens/workspace/TaskFilters.hpp"
#include "screens/workspace/TaskRowDelegate.hpp"
#include "state/AppState.hpp"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

class QAbstractScrollArea;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::screens {

class RowListView;

class TasksView final : public QWidget {
    Q_OBJECT

public:
    explicit TasksView(app::AppState& state, QWidget* parent = nullptr);

    // "Open tasks for all projects" and the like; follows the filters at once.
    QString taskListTitle() const;

    const TaskListModel& taskModel() const { return *model_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCreatePanel();
    QWidget* buildFilterPanel();
    QWidget* buildTasksPanel();

    void rebuildProjectPickers();
    void showTasks();
    // The list as tall as its rows, or for a long list as tall as the page's view.
    void fitList();
    void showTitle();

    void setTaskFilter(TaskFilter filter);
    void setProjectFilter(std::optional<std::string> projectID);
    void setStatusFilter(TaskStatusFilter filter);

    // Fetches with the current filters, after the fetch that is awaited, if any.
    void requestFetch();
    QCoro::Task<> runFetches();
    QCoro::Task<> addTask();

    app::AppState& state_;
    std::optional<std::string> newTaskProjectID_;
    std::optional<std::string> projectFilterID_;
    TaskFilter taskFilter_ = TaskFilter::open;
    TaskStatusFilter statusFilter_ = TaskStatusFilter::any;
    bool fetching_ = false;
    bool refetchWanted_ = false;

    TaskListModel* model_;
    QLineEdit* titleField_ = nullptr;
    QComboBox* newTaskProjectPicker_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QButtonGroup* scopePicker_ = nullptr;
    QComboBox* projectFilterPicker_ = nullptr;
    QComboBox* statusPicker_ = nullptr;
    QLabel* listTitle_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QAbstractScrollArea* page_ = nullptr;
    QWidget* listCard_ = nullptr;
    RowListView* list_ = nullptr;
    QWidget* emptyState_ = nullptr;
};

} // namespace qm::screens
