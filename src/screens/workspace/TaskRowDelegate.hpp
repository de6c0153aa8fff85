#pragma once

// One task row: the status symbol in its colour, the title (wrapping), the description (at
// most 3 lines, only when not blank), the facts line (priority · project · due date) and the
// status word on the right, with a divider above every row but the first. Rows respond to
// nothing.

#include "client/WorkspaceRecords.hpp"
#include "screens/workspace/RecordListModel.hpp"
#include "screens/workspace/RowDelegate.hpp"

namespace qm::screens {

using TaskListModel = RecordListModel<client::TaskItem>;

class TaskRowDelegate final : public RowDelegate {
public:
    TaskRowDelegate(const TaskListModel& model, QObject* parent);

    // The facts line of a task: its priority, its project's name when it has one, and its due
    // date, else "No date".
    static QString factsLine(const client::TaskItem& task);

protected:
    int layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    const TaskListModel& model_;
};

} // namespace qm::screens
