/*
 * Turns Qt's paint and sizeHint calls into the one layOutRow of a subclass. Painting passes the
 * item's rectangle and a painter; measuring passes no painter and a rectangle at the origin, and
 * takes the returned height.
 */
#include "screens/workspace/RowDelegate.hpp"

#include "screens/workspace/TextBlock.hpp"

#include <QAbstractItemView>
#include <QPainter>

namespace qm::screens {

int RowCanvas::text(const TextBlock& block, int x, int y, int width, const QColor& color) const {
    if (painter_ != nullptr) {
        return block.draw(*painter_, x, y, width, color);
    }
    return block.height(width);
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    // Fonts and pens a row sets must not carry over into the next one.
    painter->save();
    layOutRow(RowCanvas(painter, option.rect), option, index);
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = rowWidth(option);
    return {width, layOutRow(RowCanvas(nullptr, QRect(0, 0, width, 0)), option, index)};
}

int RowDelegate::rowWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return view->viewport()->width();
    }
    return option.rect.width();
}

} // namespace qm::screens
