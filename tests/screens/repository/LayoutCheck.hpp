#pragma once

// What the repository screens' layout tests measure: whether a scrolling page holds inside its
// view (no sideways scrolling, no page wider than the view) and whether controls lie inside it.

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <vector>

namespace qm::testing {

inline std::string widgetName(const QWidget& widget) {
    const QString name = widget.objectName();
    return name.isEmpty() ? widget.metaObject()->className() : name.toStdString();
}

// The faults of `area`'s page and of `controls` (each must be shown, wholly inside the view's
// width and the window's, and not cut narrower than it needs; the page may scroll down); empty
// when the page holds.
inline std::vector<std::string> layoutFaults(const QScrollArea& area,
                                             const std::vector<const QWidget*>& controls) {
    std::vector<std::string> faults;
    const QWidget& view = *area.viewport();
    const int viewWidth = view.width();
    if (const int sideways = area.horizontalScrollBar()->maximum(); sideways > 0) {
        faults.push_back("the page scrolls sideways by " + std::to_string(sideways) + " px");
    }
    if (const QWidget* page = area.widget(); page && page->width() > viewWidth) {
        faults.push_back("the page is " + std::to_string(page->width()) + " px wide in a " +
                         std::to_string(viewWidth) + " px view");
    }
    const QWidget& window = *view.window();
    for (const QWidget* control : controls) {
        if (!control || !control->isVisible()) {
            faults.push_back((control ? widgetName(*control) : std::string("a control")) +
                             " is not shown");
            continue;
        }
        const QRect inView(control->mapTo(&view, QPoint(0, 0)), control->size());
        if (inView.left() < 0 || inView.right() >= viewWidth) {
            faults.push_back(widgetName(*control) + " spans x " + std::to_string(inView.left()) +
                             ".." + std::to_string(inView.right()) + " of a " +
                             std::to_string(viewWidth) + " px view");
        }
        if (control->width() < control->minimumSizeHint().width()) {
            faults.push_back(widgetName(*control) + " is cut to " +
                             std::to_string(control->width()) + " of its " +
                             std::to_string(control->minimumSizeHint().width()) + " px");
        }
        const QRect inWindow(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (inWindow.left() < 0 || inWindow.right() >= window.width()) {
            faults.push_back(widgetName(*control) + " lies beside the window");
        }
    }
    return faults;
}

// The pairs of `widgets` (the shown ones) that cover each other.
inline std::vector<std::string> overlapFaults(const std::vector<const QWidget*>& widgets) {
    std::vector<std::string> faults;
    for (std::size_t first = 0; first < widgets.size(); ++first) {
        const QWidget& a = *widgets[first];
        const QRect aRect(a.mapTo(a.window(), QPoint(0, 0)), a.size());
        for (std::size_t second = first + 1; second < widgets.size(); ++second) {
            const QWidget& b = *widgets[second];
            const QRect bRect(b.mapTo(b.window(), QPoint(0, 0)), b.size());
            if (a.isVisible() && b.isVisible() && aRect.intersects(bRect)) {
                faults.push_back(widgetName(a) + " covers " + widgetName(b));
            }
        }
    }
    return faults;
}

} // namespace qm::testing
