#pragma once

// One row of the project list: the health dot and the name on one line, then the next action,
// else the objective, else "No next action", at most 2 lines. The chosen row is highlighted.

#include "client/WorkspaceRecords.hpp"
#include "screens/workspace/RecordListModel.hpp"
#include "screens/workspace/RowDelegate.hpp"

namespace qm::screens {

using ProjectListModel = RecordListModel<client::Project>;

class ProjectRowDelegate final : public RowDelegate {
public:
    ProjectRowDelegate(const ProjectListModel& model, QObject* parent);

    static QString secondLine(const client::Project& project);

protected:
    int layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    const ProjectListModel& model_;
};

} // namespace qm::screens
