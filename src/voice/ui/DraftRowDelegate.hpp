#pragma once

// Draws a row of the voice drafts list at a fixed height whatever the draft holds: its title
// (subheadline, semibold) with its date at the right (caption, secondary), then its formatted
// text in at most two caption lines (its newlines kept), the last one elided when more follows,
// on a white rounded card. A long draft
// thus never hides the others, and no row is wider than the list.

#include <QStyledItemDelegate>

namespace qm::voice {

class DraftRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The roles a row reads; the title is the display role.
    static constexpr int dateRole = Qt::UserRole + 2;
    static constexpr int textRole = Qt::UserRole + 3;
    static constexpr int textLines = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The lines of `text` shown in a row `width` wide: at most textLines, broken at its
    // newlines and between words, the last one elided when the text goes on.
    static QStringList shownLines(const QString& text, const QFont& font, int width);
};

} // namespace qm::voice
