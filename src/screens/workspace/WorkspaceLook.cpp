#include "screens/workspace/WorkspaceLook.hpp"

#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace qm::screens {

QColor paperColor() {
    return QColor::fromRgbF(0.985f, 0.977f, 0.955f);
}

StatusTint healthTint(std::string_view health) {
    if (health == "ON_TRACK") {
        return StatusTint::green;
    }
    if (health == "BLOCKED") {
        return StatusTint::red;
    }
    if (health == "AT_RISK" || health == "NEEDS_ATTENTION") {
        return StatusTint::amber;
    }
    return StatusTint::secondary;
}

QColor tintColor(StatusTint tint) {
    switch (tint) {
    case StatusTint::green:
        return QColor::fromRgbF(0.0f, 0.56f, 0.48f);
    case StatusTint::red:
        return QColor::fromRgbF(0.70f, 0.14f, 0.18f);
    case StatusTint::blue:
        return QColor::fromRgbF(0.04f, 0.52f, 1.0f);
    case StatusTint::amber:
        return QColor::fromRgbF(0.64f, 0.37f, 0.0f);
    case StatusTint::secondary:
        break;
    }
    return secondaryTextColor();
}

QColor secondaryTextColor() {
    return QColor(0, 0, 0, 128);
}

void paintCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
               bool stroked) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    if (stroked) {
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.07f), 1));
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

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol,
                 const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF circle(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1,
                        side - 2, side - 2);
    if (symbol == "circle") {
        painter.setPen(QPen(color, 1.5));
        painter.drawEllipse(circle);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(circle);
    }
    painter.restore();
}

QIcon symbolIcon(std::string_view symbol) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, QRectF(4, 4, 24, 24), symbol, secondaryTextColor());
    return QIcon(pixmap);
}

void whiteCard(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Base, Qt::white);
    widget.setPalette(palette);
}

void usePaperBackground(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, paperColor());
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

} // namespace qm::screens
