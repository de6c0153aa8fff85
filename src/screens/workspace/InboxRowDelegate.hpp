#pragma once

// One row of the recent inbox, a small white card: the title (or "Untitled capture", at most 2
// lines) with the processing status on the right, then the raw content, at most 3 lines. Rows
// are 12 points apart and respond to nothing.

#include "client/WorkspaceRecords.hpp"
#include "screens/workspace/RecordListModel.hpp"
#include "screens/workspace/RowDelegate.hpp"

namespace qm::screens {

using InboxListModel = RecordListModel<client::InboxEntry>;

class InboxRowDelegate final : public RowDelegate {
public:
    InboxRowDelegate(const InboxListModel& model, QObject* parent);

protected:
    int layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    const InboxListModel& model_;
};

} // namespace qm::screens
