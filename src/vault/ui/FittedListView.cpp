/*
 * Keeps the list's fixed height equal to the sum of its row heights, recomputed by fitToRows on
 * request and whenever the width changes.
 */
#include "vault/ui/FittedListView.hpp"

#include <QResizeEvent>

namespace qm::vault {

FittedListView::FittedListView(QWidget* parent)
    : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FittedListView::fitToRows() {
    int height = 0;
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        // QListView puts the spacing on both sides of a row: three rows of 60 with spacing 4 need
        // 3 * (60 + 8) = 204.
        height += sizeHintForRow(row) + 2 * spacing();
    }
    setFixedHeight(height);
    doItemsLayout();
}

void FittedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The height set by fitToRows brings another resize event at the same width, which ends here.
    if (event->size().width() != event->oldSize().width()) {
        fitToRows();
    }
}

} // namespace qm::vault
