/*
 * Sets up a tree view as a flat list and, on request, keeps its height equal to the sum of its
 * rows. Row heights depend on the width, so resizeEvent is where rows are laid out again and a
 * fitted height is renewed.
 */
#include "screens/workspace/RowListView.hpp"

#include <QHeaderView>
#include <QResizeEvent>

namespace qm::screens {

RowListView::RowListView(Rows rows, QWidget* parent)
    : QTreeView(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(false);
    setIndentation(0);
    setAllColumnsShowFocus(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    header()->setStretchLastSection(true);
    if (rows == Rows::inert) {
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        // No hover highlight either: the rows respond to nothing.
        viewport()->setAttribute(Qt::WA_Hover, false);
    } else {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

// Asks for the size of each row, so the cost grows with the row count; without a model the result
// is 0.
int RowListView::contentHeight() const {
    int height = 0;
    const int rows = model() ? model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        height += indexRowSizeHint(model()->index(row, 0));
    }
    return height;
}

// Later refits happen only on a width change, so call this again after the rows change.
void RowListView::fitHeightToContent() {
    fitsContent_ = true;
    setFixedHeight(contentHeight());
}

void RowListView::setFixedHeightOfRows(int height) {
    fitsContent_ = false;
    setFixedHeight(height);
}

void RowListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    const int width = viewport()->width();
    // setFixedHeight below can cause another resize; with the width unchanged, that one stops
    // here. The initial -1 lets the first resize through.
    if (width != laidOutWidth_) {
        laidOutWidth_ = width;
        scheduleDelayedItemsLayout();
        if (fitsContent_) {
            setFixedHeight(contentHeight());
        }
    }
}

} // namespace qm::screens
