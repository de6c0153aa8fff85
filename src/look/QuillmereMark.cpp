#include "look/QuillmereMark.hpp"

#include "look/Palette.hpp"
#include "look/RoundedCard.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qm::look {

namespace {

constexpr qreal designSide = 54;

QPainterPath strokes() {
    QPainterPath path;
    path.moveTo(10, 14);
    path.cubicTo(19, 14, 21, 20, 28, 26);
    path.moveTo(10, 38);
    path.cubicTo(19, 38, 21, 32, 28, 26);
    path.moveTo(12, 26);
    path.lineTo(29, 26);
    path.cubicTo(35, 26, 36, 29, 42, 29);
    return path;
}

} // namespace

QuillmereMark::QuillmereMark(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuillmereMark::paint(QPainter& painter, qreal side) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / designSide, side / designSide);

    const QRectF tile(0, 0, designSide, designSide);
    paintSoftShadow(painter, tile, 12, 10, 4, 0.08);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 12, 12);
    painter.fillPath(tilePath, Qt::white);

    QPen pen(quillInk(), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strokes());

    painter.setPen(Qt::NoPen);
    painter.setBrush(quillBlue());
    const QPointF dotCentre(designSide / 2 + 16, designSide / 2 + 4);
    painter.drawEllipse(dotCentre, 4, 4);
    painter.restore();
}

void QuillmereMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, std::min(width(), height()));
}

} // namespace qm::look
