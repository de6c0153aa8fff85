#pragma once

// The vertical scroll view of a screen's page: no frame, the page as wide as the view, and
// scroll bars only while there is something to scroll. Every page scrolls as a whole through
// one of these.

#include <QScrollArea>

namespace qm::look {

class PageScroll : public QScrollArea {
    Q_OBJECT

public:
    // The view paints no background of its own: the page's shows.
    explicit PageScroll(QWidget* parent = nullptr);
};

// `page` (reparented) in a PageScroll owned by `parent`.
PageScroll* pageScroll(QWidget* page, QWidget* parent = nullptr);

} // namespace qm::look
