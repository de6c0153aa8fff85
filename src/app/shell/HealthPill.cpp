/*
 * Turns an optional health answer into a label, a tint and a wash opacity, and paints them as a
 * capsule. The widget stores that look, and both its size and its painting are derived from it. It
 * starts in the look for no answer, until setHealth() replaces it.
 */
#include "app/shell/HealthPill.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qm::shell {

HealthPillLook healthPillLook(const std::optional<client::HealthStatus>& health) {
    if (!health) {
        return {QStringLiteral("Not checked"), look::systemOrange(), 0.16};
    }
    if (!health->database) {
        return {QStringLiteral("Server degraded"), look::systemOrange(), 0.16};
    }
    return {QStringLiteral("Server healthy"), look::quillGreen(), 0.14};
}

HealthPill::HealthPill(QWidget* parent)
    : QWidget(parent)
    , look_(healthPillLook(std::nullopt)) {
    setFont(look::textFont(look::TextStyle::caption, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A new label can have another width, and the fixed size policy takes the size from sizeHint(), so
// the layout must be told as well as the pixels.
void HealthPill::setHealth(const std::optional<client::HealthStatus>& health) {
    look_ = healthPillLook(health);
    updateGeometry();
    update();
}

// A label 80 wide in a font 16 high gives 100 by 28: 10 pixels at each side, 6 above and below,
// and end caps of radius 14.
QSize HealthPill::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(look_.label) + 20, metrics.height() + 12};
}

void HealthPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QColor background = look_.tint;
    background.setAlphaF(static_cast<float>(look_.backgroundOpacity));
    painter.fillPath(capsule, background);
    // The tint itself is too light for text on its own wash; a darker shade of it reads.
    painter.setPen(look::blend(look_.tint, Qt::black, 0.45));
    painter.drawText(bounds, Qt::AlignCenter, look_.label);
}

} // namespace qm::shell
