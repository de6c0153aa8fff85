/*
 * Frames one content widget in a rounded card, with a column layout that holds it at the top
 * across the full width.
 */
#include "look/PanelStyle.hpp"

#include <QVBoxLayout>

namespace qm::look {

Panel::Panel(QWidget* parent)
    : RoundedCard({QColor::fromRgbF(1, 1, 1, 0.82f), 16, cardOutline()}, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
}

void Panel::setContent(QWidget* content) {
    // The panel owns its content: a replaced widget leaves the layout at once and is deleted later
    // from the event loop, so callers must not keep it.
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    static_cast<QVBoxLayout*>(layout())->addWidget(content, 0, Qt::AlignTop);
}

Panel* panelStyle(QWidget* content, QWidget* parent) {
    auto* panel = new Panel(parent);
    panel->setContent(content);
    return panel;
}

} // namespace qm::look
