#include "look/RoundedCard.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qm::look {

RoundedCard::RoundedCard(CardLook look, QWidget* parent)
    : QFrame(parent)
    , look_(look) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void RoundedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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

void paintSoftShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, qreal blur,
                     qreal offsetY, qreal opacity) {
    // Rings of falling opacity from half the blur inside the shape to half outside.
    constexpr int rings = 12;
    const QRectF moved = shape.translated(0, offsetY);
    for (int ring = rings; ring >= 1; --ring) {
        const qreal grow = blur * ring / rings - blur / 2;
        const qreal radius = cornerRadius + std::max(grow, 0.0);
        QPainterPath path;
        path.addRoundedRect(moved.adjusted(-grow, -grow, grow, grow), radius, radius);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity / rings)));
    }
}

} // namespace qm::look
