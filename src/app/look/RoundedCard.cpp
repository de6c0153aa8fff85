/*
 * Paints the frame from its stored look on each paint event: the fill first, then the outline over
 * its edge if there is one.
 */
#include "app/look/RoundedCard.hpp"

#include <QPainter>
#include <QPainterPath>

namespace qm::look {

RoundedCard::RoundedCard(CardLook look, QWidget* parent)
    : QFrame(parent)
    , look_(look) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void RoundedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline whole and
    // inside the widget: 100 pixels wide, it runs from 0.5 to 99.5.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, look_.cornerRadius, look_.cornerRadius);
    painter.fillPath(shape, look_.fill);
    if (look_.outline) {
        painter.setPen(QPen(*look_.outline, 1));
        painter.drawPath(shape);
    }
}

QColor cardOutline() {
    return QColor::fromRgbF(0, 0, 0, 0.07f);
}

} // namespace qm::look
