#pragma once

// One answer card: the question, the answer as plain text, and, when the answer cites any, a
// divider, "Sources" and one entry per source (heading, then its address or id in at most 2
// lines). Cards are 18 points apart; nothing on them responds to the pointer, so a source's
// address is never opened.

#include "screens/workspace/AskMessage.hpp"
#include "screens/workspace/RecordListModel.hpp"
#include "screens/workspace/RowDelegate.hpp"

namespace qm::screens {

using AskMessageListModel = RecordListModel<AskMessage>;

class AskMessageDelegate final : public RowDelegate {
public:
    AskMessageDelegate(const AskMessageListModel& model, QObject* parent);

protected:
    int layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    const AskMessageListModel& model_;
};

} // namespace qm::screens
