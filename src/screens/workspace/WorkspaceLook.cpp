/*
 * Holds the drawing helpers and colours shared by the workspace's widgets and row delegates. The
 * card painter is the base: the panel variant calls it with fixed values, and it restores the
 * painter's state so that callers can go on drawing with their own pen and hints.
 */
#include "screens/workspace/WorkspaceLook.hpp"

#include "look/Palette.hpp"
#include "look/RoundedCard.hpp"
#include "look/Symbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace qm::screens {

QColor tintColor(StatusTint tint) {
    switch (tint) {
    case StatusTint::green:
        return look::quillGreen();
    case StatusTint::red:
        return look::quillRed();
    case StatusTint::blue:
        return look::quillBlue();
    case StatusTint::amber:
        return look::quillAmber();
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case StatusTint::secondary:
        break;
    }
    return look::secondaryText();
}

void paintCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
               bool stroked) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen one wide is centred on its path. Moved in by half a pixel, the line covers the
    // outermost pixel exactly, from 0 to 1 for an edge at 0, and is not cut off at the widget's
    // border.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    if (stroked) {
        painter.setPen(QPen(look::cardOutline(), 1));
        painter.drawPath(path);
    }
    painter.restore();
}

void paintPanel(QPainter& painter, const QRectF& rect) {
    paintCard(painter, rect, 16, QColor::fromRgbF(1, 1, 1, 0.82f));
}

void paintDivider(QPainter& painter, const QRectF& rect) {
    painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), QColor(0, 0, 0, 28));
}

void paintSymbol(QPainter& painter, const QRectF& rect, int side, std::string_view symbol,
                 const QColor& color) {
    // The device's pixel ratio goes to the pixmap's maker so the symbol can match a high-density
    // screen; a painter without a device counts as 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = look::symbolPixmap(symbol, side, color, ratio);
    // In a rect from 0 to 40, a side of 16 starts at 20 - 8 = 12.
    painter.drawPixmap(QPointF(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0),
                       pixmap);
}

void usePaperBackground(QWidget& widget) {
    // The palette is copied and one role changed, so the widget's other colours stay. A plain
    // child widget does not paint its window colour unless auto-fill is on.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, look::quillPaper());
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace qm::screens
