#include "vault/ui/FlatButton.hpp"

#include "vault/ui/RowPainting.hpp"

#include <QPainter>

namespace qm::vault {

FlatButton::FlatButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setFlat(true);
    // Enter presses it too, as Space does.
    setAutoDefault(true);
}

void FlatButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, this, rect().adjusted(2, 2, -2, -2));
    }
}

} // namespace qm::vault
