#pragma once

// Layout checks of a window or screen as it is shown: no view scrolls sideways, every control
// lies inside each view that holds it (vertically a scrolled page may run past its view), no
// label's text is cut, and scroll bars show only while there is something to scroll. Each
// fault is one line naming the widget, so a test can print them all.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <string>
#include <vector>

namespace qm::testing {

// "ClassName 'objectName' "text"", enough to find the widget.
inline std::string describeWidget(const QWidget& widget) {
    std::string text = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) {
        text += " '" + widget.objectName().toStdString() + "'";
    }
    QString shown;
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        shown = button->text();
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        shown = label->text();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        shown = field->placeholderText();
    }
    if (!shown.isEmpty()) {
        text += " \"" + shown.left(40).toStdString() + "\"";
    }
    return text;
}

// Lets layouts settle: labels that wrap take a few rounds to find their heights.
inline void settleLayout(int rounds = 12) {
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

namespace layout_detail {

inline bool isControl(const QWidget& widget) {
    if (qobject_cast<const QScrollBar*>(&widget)) {
        return false;
    }
    return qobject_cast<const QAbstractButton*>(&widget) ||
           qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QPlainTextEdit*>(&widget) ||
           qobject_cast<const QTextEdit*>(&widget) ||
           qobject_cast<const QAbstractSlider*>(&widget) ||
           qobject_cast<const QAbstractItemView*>(&widget);
}

// The scroll area whose viewport `widget` is, if any.
inline const QAbstractScrollArea* areaOfViewport(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area && area->viewport() == &widget ? area : nullptr;
}

inline void checkInsideViews(const QWidget& control, const QWidget& root,
                             std::vector<std::string>& faults) {
    // The part of the control still shown, in the coordinates of the holder reached so far.
    QRect shown(QPoint(0, 0), control.size());
    const QWidget* from = &control;
    for (const QWidget* holder = control.parentWidget(); holder != nullptr;
         holder = holder->parentWidget()) {
        shown.translate(from->mapTo(holder, QPoint(0, 0)));
        from = holder;
        const bool sideways = shown.left() < 0 || shown.right() > holder->width() - 1;
        const bool outside = shown.top() < 0 || shown.bottom() > holder->height() - 1;
        // A page scrolled in a view runs past it downwards only; the view shows a slice of it.
        const bool scrolled = areaOfViewport(*holder) != nullptr;
        if (sideways || (outside && !scrolled)) {
            faults.push_back(
                describeWidget(control) + " lies outside " + describeWidget(*holder) + " (at " +
                std::to_string(shown.x()) + "," + std::to_string(shown.y()) + " size " +
                std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " in " +
                std::to_string(holder->width()) + "x" + std::to_string(holder->height()) + ")");
            return;
        }
        if (scrolled) {
            shown = shown.intersected(holder->rect());
            if (shown.isEmpty()) {
                return; // scrolled out of sight
            }
        }
        if (holder == &root) {
            return;
        }
    }
}

inline void checkLabel(const QLabel& label, std::vector<std::string>& faults) {
    if (label.text().isEmpty() || label.maximumHeight() < QWIDGETSIZE_MAX ||
        label.sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
        return; // no text, or cut on purpose (a line limit, or text the owner elides)
    }
    if (label.wordWrap()) {
        if (label.heightForWidth(label.width()) > label.height() + 1) {
            faults.push_back(describeWidget(label) + " is cut: it needs " +
                             std::to_string(label.heightForWidth(label.width())) + " px, has " +
                             std::to_string(label.height()));
        }
    } else if (label.sizeHint().width() > label.width() + 1) {
        faults.push_back(describeWidget(label) + " is cut: it needs " +
                         std::to_string(label.sizeHint().width()) + " px wide, has " +
                         std::to_string(label.width()));
    }
}

inline void checkScrollBars(const QAbstractScrollArea& area, std::vector<std::string>& faults) {
    if (area.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
        area.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        faults.push_back(describeWidget(area) + " always shows a scroll bar");
    }
    const QScrollBar* sideways = area.horizontalScrollBar();
    if (sideways->isVisible() && sideways->maximum() > 0) {
        faults.push_back(describeWidget(area) + " scrolls sideways by " +
                         std::to_string(sideways->maximum()) + " px");
    }
    const QScrollBar* down = area.verticalScrollBar();
    if (down->isVisible() && down->maximum() == 0) {
        faults.push_back(describeWidget(area) + " shows a scroll bar with nothing to scroll");
    }
}

} // namespace layout_detail

// Every fault of `root` and the widgets it shows.
inline std::vector<std::string> layoutFaults(const QWidget& root) {
    std::vector<std::string> faults;
    std::vector<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        if (child->isVisible() && !child->isWindow()) {
            widgets.push_back(child);
        }
    }
    for (const QWidget* widget : widgets) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
            layout_detail::checkScrollBars(*area, faults);
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            layout_detail::checkLabel(*label, faults);
        }
        if (widget != &root && layout_detail::isControl(*widget)) {
            layout_detail::checkInsideViews(*widget, root, faults);
        }
    }
    return faults;
}

// The faults as one printable block, one per line.
inline std::string joinFaults(const std::vector<std::string>& faults) {
    std::string text;
    for (const auto& fault : faults) {
        text += fault + "\n";
    }
    return text;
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
            faults.push_back((control ? describeWidget(*control) : std::string("a control")) +
                             " is not shown");
            continue;
        }
        const QRect inView(control->mapTo(&view, QPoint(0, 0)), control->size());
        if (inView.left() < 0 || inView.right() >= viewWidth) {
            faults.push_back(describeWidget(*control) + " spans x " +
                             std::to_string(inView.left()) + ".." + std::to_string(inView.right()) +
                             " of a " + std::to_string(viewWidth) + " px view");
        }
        if (control->width() < control->minimumSizeHint().width()) {
            faults.push_back(describeWidget(*control) + " is cut to " +
                             std::to_string(control->width()) + " of its " +
                             std::to_string(control->minimumSizeHint().width()) + " px");
        }
        const QRect inWindow(control->mapTo(&window, QPoint(0, 0)), control->size());
        if (inWindow.left() < 0 || inWindow.right() >= window.width()) {
            faults.push_back(describeWidget(*control) + " lies beside the window");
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
                faults.push_back(describeWidget(a) + " covers " + describeWidget(b));
            }
        }
    }
    return faults;
}

} // namespace qm::testing
