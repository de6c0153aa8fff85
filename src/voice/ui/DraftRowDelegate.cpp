/*
 * Paints a draft as a card and works out which text lines fit in it. sizeHint() reserves room for
 * the title and textLines caption lines whatever the text, and paint() fills that room from top to
 * bottom with the same fonts and spacings. shownLines() does the line breaking for paint(), so a
 * change to the fonts, padding or line count has to hold in both the measuring and the painting.
 */
#include "voice/ui/DraftRowDelegate.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace qm::voice {
namespace {

constexpr int padding = 10;
constexpr int spacing = 5;
constexpr int cornerRadius = 10;

QFont titleFont() {
    return look::textFont(look::TextStyle::subheadline, QFont::DemiBold);
}
QFont captionFont() {
    return look::textFont(look::TextStyle::caption);
}

} // namespace

QStringList DraftRowDelegate::shownLines(const QString& text, const QFont& font, int width) {
    const QString shown = text.trimmed();
    const QFontMetrics metrics(font);
    QStringList lines;
    // Index in the trimmed text of the first character not yet shown. For "a\n\nb" it goes 0, 2, 3
    // and then past the end, giving the lines "a" and "b".
    qsizetype start = 0;
    while (lines.size() < textLines && start < shown.size()) {
        // A blank line between paragraphs shows nothing of its own.
        if (shown[start] == QLatin1Char('\n')) {
            ++start;
            continue;
        }
        // The next line: up to the paragraph's end or as much as fits, broken between words.
        const qsizetype newline = shown.indexOf(QLatin1Char('\n'), start);
        const qsizetype paragraphEnd = newline < 0 ? shown.size() : newline;
        const QString paragraph = shown.mid(start, paragraphEnd - start);
        // The layout is asked for one line only; its length says how many characters of the
        // paragraph fit in the width.
        QTextLayout layout(paragraph, font);
        QTextOption wrapping;
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        const qsizetype length = line.isValid() ? line.textLength() : paragraph.size();
        layout.endLayout();
        // At least one character is taken, so start moves forward even when the layout reports a
        // length of zero.
        const qsizetype end = start + std::max<qsizetype>(1, length);
        const bool last = lines.size() == textLines - 1;
        if (last && end < shown.size()) {
            // More follows: the last line shows where it goes on.
            const QString elided = metrics.elidedText(paragraph, Qt::ElideRight, width);
            // A paragraph that fits whole comes back unchanged although other paragraphs follow.
            // It then gets an ellipsis of its own and is elided again, in case the added character
            // no longer fits.
            lines << (elided == paragraph
                          ? metrics.elidedText(paragraph + QChar(0x2026), Qt::ElideRight, width)
                          : elided);
            break;
        }
        lines << shown.mid(start, end - start).trimmed();
        // Inside a paragraph the next line starts where this one broke; at its end the newline is
        // stepped over. After the last paragraph start lies beyond the text, which ends the loop.
        start = end < paragraphEnd ? end : paragraphEnd + 1;
    }
    return lines;
}

QSize DraftRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int height = padding + QFontMetrics(titleFont()).height() + spacing +
                       textLines * QFontMetrics(captionFont()).lineSpacing() + padding;
    // An option without a width gets 1, so the hint is not empty.
    return {option.rect.width() > 0 ? option.rect.width() : 1, height};
}

void DraftRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Paired with restore() at the end: the view's painter goes on to other rows with its own pen,
    // font and hints.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), cornerRadius, cornerRadius);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->fillPath(shape, selected ? option.palette.highlight().color() : QColor(Qt::white));
    if ((option.state & QStyle::State_HasFocus) != 0) {
        painter->setPen(QPen(look::quillBlue(), 2));
        painter->drawPath(shape);
    }
    const QColor primary =
        selected ? option.palette.highlightedText().color() : option.palette.text().color();
    const QColor secondary =
        selected ? option.palette.highlightedText().color() : look::secondaryText();

    const QRect inner = card.adjusted(padding, padding, -padding, -padding);
    const QFont caption = captionFont();
    const QFontMetrics captionMetrics(caption);
    const QString date = index.data(dateRole).toString();
    // The date is measured first because the title gets what is left of the row.
    const int dateWidth = captionMetrics.horizontalAdvance(date);
    const QFont title = titleFont();
    const QFontMetrics titleMetrics(title);
    const int titleHeight = titleMetrics.height();

    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(QRect(inner.right() - dateWidth, inner.top(), dateWidth, titleHeight),
                      Qt::AlignRight | Qt::AlignVCenter, date);
    painter->setFont(title);
    painter->setPen(primary);
    // With 300 pixels inside and a date of 80, the title gets 208; a date wider than the row gives
    // 0 instead of a negative width.
    const int titleWidth = std::max(0, inner.width() - dateWidth - 12);
    painter->drawText(QRect(inner.left(), inner.top(), titleWidth, titleHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                              Qt::ElideRight, titleWidth));

    painter->setFont(caption);
    painter->setPen(secondary);
    int top = inner.top() + titleHeight + spacing;
    for (const QString& line :
         shownLines(index.data(textRole).toString(), caption, inner.width())) {
        painter->drawText(QRect(inner.left(), top, inner.width(), captionMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        top += captionMetrics.lineSpacing();
    }
    painter->restore();
}

} // namespace qm::voice
