/*
 * Draws and measures the push buttons and cards of list rows through the widget's style, with no
 * child widgets involved. A caller makes buttons, has layoutButtons write their rectangles, and
 * then passes the same vector to painting or hit-testing, which read those rectangles. Measuring
 * and painting build their style option in one shared helper, so the size reserved for a button
 * suits what is drawn. Nothing is kept between calls.
 */
#include "vault/ui/RowPainting.hpp"

#include "look/Palette.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace qm::vault {

namespace {

QStyle* styleOf(const QWidget* widget) {
    return widget != nullptr ? widget->style() : QApplication::style();
}

QStyleOptionButton optionFor(const QWidget* widget, const RowButton& button) {
    QStyleOptionButton option;
    if (widget != nullptr) {
        option.initFrom(widget);
    }
    option.text = button.text;
    option.icon = button.icon;
    option.iconSize = QSize(14, 14);
    option.rect = button.rect;
    // Replaces the state taken from the widget, so the list's own focus or hover doesn't show on
    // its buttons.
    option.state = QStyle::State_Raised;
    if (button.enabled) {
        option.state |= QStyle::State_Enabled;
    } else {
        option.state &= ~QStyle::State_Enabled;
    }
    // This sets the colour for all palette groups, so a disabled button is left out to keep its
    // greyed text.
    if (button.destructive && button.enabled) {
        option.palette.setColor(QPalette::ButtonText, look::quillRed());
    }
    return option;
}

} // namespace

RowButton pushButton(int id, const QString& text, const QIcon& icon, bool enabled,
                     bool destructive) {
    RowButton button;
    button.id = id;
    button.text = text;
    button.icon = icon;
    button.enabled = enabled;
    button.destructive = destructive;
    return button;
}

void paintCard(QPainter& painter, const QRect& rect, int radius, const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-point inset centres the 1-point pen inside the edge: for x from 0 to 100 the path
    // runs from 0.5 to 99.5 and the outline stays within the rectangle.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    QColor outline(Qt::black);
    outline.setAlphaF(0.07F);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    painter.restore();
}

QSize buttonSize(const QWidget* widget, const RowButton& button) {
    auto option = optionFor(widget, button);
    const QFontMetrics metrics(widget != nullptr ? widget->font() : QApplication::font());
    QSize content(metrics.horizontalAdvance(button.text), metrics.height());
    if (!button.icon.isNull()) {
        // An icon adds 14 + 4 = 18 to the text width before the style adds its own margins.
        content.rwidth() += option.iconSize.width() + 4;
        content.setHeight(std::max(content.height(), option.iconSize.height()));
    }
    return styleOf(widget)->sizeFromContents(QStyle::CT_PushButton, &option, content, widget);
}

int layoutButtons(const QWidget* widget, std::vector<RowButton>& buttons, int right, int centreY) {
    int x = right;
    // Runs from last to first because the right edge is fixed. With right = 300 and widths 60 and
    // 50, the second button starts at 250, the first at 300 - 50 - 6 - 60 = 184, and 184 is
    // returned.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const QSize size = buttonSize(widget, *it);
        x -= size.width();
        it->rect = QRect(QPoint(x, centreY - size.height() / 2), size);
        x -= 6;
    }
    return x + 6;
}

void paintButtons(QPainter& painter, const QWidget* widget, const std::vector<RowButton>& buttons,
                  int focusedId) {
    for (const auto& button : buttons) {
        if (button.kind != RowButton::Kind::pushButton) {
            continue;
        }
        const bool focused = button.id == focusedId;
        auto option = optionFor(widget, button);
        if (focused) {
            option.state |= QStyle::State_HasFocus;
        }
        styleOf(widget)->drawControl(QStyle::CE_PushButton, &option, &painter, widget);
        if (focused) {
            paintFocusRing(painter, widget, button.rect);
        }
    }
}

void paintFocusRing(QPainter& painter, const QWidget* widget, const QRect& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Takes the active group's colour even in an inactive window, so the ring doesn't fade there.
    const QColor ring = (widget != nullptr ? widget->palette() : QApplication::palette())
                            .color(QPalette::Active, QPalette::Highlight);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    painter.restore();
}

int buttonAt(const std::vector<RowButton>& buttons, const QPoint& point) {
    for (const auto& button : buttons) {
        // Disabled buttons, pickers and texts don't react to clicks. Since -1 means no hit,
        // control ids must not be negative.
        if (button.kind == RowButton::Kind::pushButton && button.enabled &&
            button.rect.contains(point)) {
            return button.id;
        }
    }
    return -1;
}

} // namespace qm::vault
