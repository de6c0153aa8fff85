#include "look/PageScroll.hpp"

namespace qm::look {

PageScroll::PageScroll(QWidget* parent)
    : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // As needed sideways too: a page that cannot get narrower stays reachable (and shows it).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
}

PageScroll* pageScroll(QWidget* page, QWidget* parent) {
    auto* scroll = new PageScroll(parent);
    scroll->setWidget(page);
    return scroll;
}

} // namespace qm::look
