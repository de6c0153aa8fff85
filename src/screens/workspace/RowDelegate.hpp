#pragma once

// The base of the row delegates: a row is measured and painted by one function, so its height
// and its drawing cannot disagree. Subclasses lay a row out against a RowCanvas that either
// only measures or also paints.

#include <QStyledItemDelegate>

#include <optional>

namespace qm::screens {

struct TextBlock;

// Where one row is laid out: its width, and a painter only when painting.
class RowCanvas {
public:
    RowCanvas(QPainter* painter, const QRect& rect)
        : painter_(painter)
        , rect_(rect) {}

    QPainter* painter() const { return painter_; }
    const QRect& rect() const { return rect_; }
    int left() const { return rect_.left(); }
    int top() const { return rect_.top(); }
    int width() const { return rect_.width(); }

    // Lays out `block` at (x, y) within `width`; paints it when painting. Returns its height.
    int text(const TextBlock& block, int x, int y, int width, const QColor& color) const;

private:
    QPainter* painter_;
    QRect rect_;
};

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Lays out the row of `index` on `canvas` and returns its height.
    virtual int layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const = 0;

    // The width rows are laid out at: the view's viewport.
    static int rowWidth(const QStyleOptionViewItem& option);
};

} // namespace qm::screens
