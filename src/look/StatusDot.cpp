#include "look/StatusDot.hpp"

#include "look/Palette.hpp"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace qm::look {

QColor statusColor(const std::string& status) {
    if (status == "ON_TRACK") {
        return quillGreen();
    }
    if (status == "BLOCKED") {
        return quillRed();
    }
    if (status == "AT_RISK" || status == "NEEDS_ATTENTION") {
        return quillAmber();
    }
    return secondaryText();
}

StatusDot::StatusDot(const std::string& status, QWidget* parent)
    : QWidget(parent)
    , color_(statusColor(status)) {
    setFixedSize(8, 8);
}

QPixmap StatusDot::pixmap(const std::string& status, qreal devicePixelRatio) {
    const int side = static_cast<int>(std::ceil(8 * devicePixelRatio));
    QPixmap result(side, side);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColor(status));
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return result;
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()).adjusted(0, 0, 0, 0));
}

} // namespace qm::look
