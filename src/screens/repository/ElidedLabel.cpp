/*
 * A one-line label that shortens its text only while painting, so text() stays the full string.
 * Both a new text and a resize go through followWidth, which offers the full text as a tooltip
 * while it does not fit.
 */
#include "screens/repository/ElidedLabel.hpp"

#include <QPainter>
#include <QStyle>

namespace qm::screens {

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

// Use this rather than setText, which would leave the tooltip unrefreshed.
void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    followWidth();
}

bool ElidedLabel::elided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    mode_ = mode;
    update();
}

// The layout has to be told, because minimumSizeHint depends on this value.
void ElidedLabel::keepWidth(int pixels) {
    kept_ = pixels;
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    // A few letters and the ellipsis stay readable.
    const int few = std::max(kept_, fontMetrics().horizontalAdvance(QStringLiteral("Wwww…")));
    const QSize whole = QLabel::minimumSizeHint();
    // The minimum never exceeds the full text's own: with 200 for the whole and 40 for the sample,
    // keeping 80 gives 80, and keeping 300 gives 200.
    return {std::min(whole.width(), few), whole.height()};
}

// Replaces QLabel's painting, which would draw the unshortened text.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), mode_, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    followWidth();
}

void ElidedLabel::followWidth() {
    setToolTip(elided() ? text() : QString());
}

} // namespace qm::screens
