/*
 * Turns a text edit into a read-only value that asks its layout for one long line but accepts
 * less. setValue() stores the text and measures its widest line, which both size hints read.
 * fitHeight() fixes the height to the wrapped document, and runs again whenever the document's
 * size changes.
 */
#include "screens/repository/ValueText.hpp"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

namespace qm::screens {

namespace {

// Narrower than this a value would wrap every few letters: the cards stack instead.
constexpr int readableWidth = 180;

} // namespace

ValueText::ValueText(const QString& text, const QFont& font, QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    setFont(font);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A narrower widget wraps the text onto more lines; without this connection the fixed height
    // would keep the old line count and, with the scroll bars off, hide the rest.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ValueText::fitHeight);
    setValue(text);
}

void ValueText::setValue(const QString& text) {
    // lineWidth_ is 0 only before the first call, so an empty first value is still measured
    // although it equals the empty document.
    if (lineWidth_ > 0 && toPlainText() == text) {
        return;
    }
    setPlainText(text);
    lineWidth_ = 0;
    for (const auto& line : text.split(QLatin1Char('\n'))) {
        lineWidth_ = std::max(lineWidth_, fontMetrics().horizontalAdvance(line));
    }
    // Room for the caret after the last letter.
    lineWidth_ += 2 + cursorWidth();
    fitHeight();
    updateGeometry();
}

QSize ValueText::sizeHint() const {
    return {lineWidth_, height()};
}

QSize ValueText::minimumSizeHint() const {
    // A 500 pixel line may shrink to 180 and wrap; a 60 pixel one keeps its 60.
    return {std::min(lineWidth_, readableWidth), height()};
}

void ValueText::fitHeight() {
    // Rounded up so that a fractional height does not cut the last line.
    const int lines = static_cast<int>(std::ceil(document()->size().height()));
    setFixedHeight(std::max(lines, fontMetrics().height()) + contentsMargins().top() +
                   contentsMargins().bottom());
}

} // namespace qm::screens
