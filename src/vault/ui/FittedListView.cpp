#include "vault/ui/FittedListView.hpp"

#include "vault/ui/RowControlsAccessible.hpp"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace qm::vault {

FittedListView::FittedListView(QWidget* parent)
    : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab moves through the rows' controls, not through the rows.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    installRowControlsAccessible();
}

int FittedListView::rowCount() const {
    return model() != nullptr ? model()->rowCount() : 0;
}

QString FittedListView::rowName(int row) const {
    return model() != nullptr ? model()->index(row, 0).data(Qt::AccessibleTextRole).toString()
                              : QString();
}

void FittedListView::activateControl(int row, int controlId) {
    if (const auto button = control({row, controlId})) {
        emit controlActivated(row, controlId, button->rect);
    }
}

void FittedListView::setListName(const QString& name) {
    listName_ = name;
    setAccessibleName(name);
}

void FittedListView::fitToRows() {
    int height = 0;
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        height += sizeHintForRow(row) + 2 * spacing();
    }
    setFixedHeight(height);
    doItemsLayout();
    // A row gone, or a control no longer there: the focus goes to the nearest one left; one
    // still there is named afresh ("Reveal" became "Hide").
    if (focus_ && control(*focus_)) {
        setStop(focus_);
    } else if (focus_) {
        const auto all = stops();
        const auto next = std::find_if(
            all.begin(), all.end(), [&](const Stop& stop) { return stop.first >= focus_->first; });
        setStop(next != all.end() ? std::optional<Stop>(*next)
                : all.empty()     ? std::nullopt
                                  : std::optional<Stop>(all.back()));
    }
}

void FittedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        fitToRows();
    }
}

std::vector<RowButton> FittedListView::controlsOf(int row) const {
    // For hit-testing and accessibility alike: the rows' current places.
    const auto* source = dynamic_cast<const RowControlSource*>(itemDelegate());
    if (source == nullptr || model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return {};
    }
    const QModelIndex index = model()->index(row, 0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return source->rowControls(option, index);
}

std::vector<FittedListView::Stop> FittedListView::stops() const {
    std::vector<Stop> all;
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        for (const auto& button : controlsOf(row)) {
            if (button.enabled) {
                all.emplace_back(row, button.id);
            }
        }
    }
    return all;
}

std::optional<RowButton> FittedListView::control(const Stop& stop) const {
    for (auto& button : controlsOf(stop.first)) {
        if (button.id == stop.second && button.enabled) {
            return button;
        }
    }
    return std::nullopt;
}

std::optional<int> FittedListView::focusedControl(int row) const {
    if (!hasFocus() || !focus_ || focus_->first != row) {
        return std::nullopt;
    }
    return focus_->second;
}

void FittedListView::focusControl(int row, int controlId) {
    if (control({row, controlId})) {
        setStop(Stop{row, controlId});
        setFocus(Qt::OtherFocusReason);
    }
}

void FittedListView::setStop(std::optional<Stop> stop) {
    focus_ = stop;
    const auto button = stop ? control(*stop) : std::nullopt;
    if (button) {
        // The screen scrolls as a whole: the focused control is brought into its view.
        for (QWidget* up = hasFocus() ? parentWidget() : nullptr; up != nullptr;
             up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up); area != nullptr && area->widget()) {
                const QPoint centre = viewport()->mapTo(area->widget(), button->rect.center());
                area->ensureVisible(centre.x(), centre.y(), button->rect.width() / 2 + 24,
                                    button->rect.height() / 2 + 24);
                break;
            }
        }
    }
    if (hasFocus() && QAccessible::isActive()) {
        // The focus moves to the control's own accessible child, named afresh.
        QAccessibleEvent focused(this, QAccessible::Focus);
        if (button) {
            focused.setChild(RowControlsAccessible::childIndex(*this, stop->first, stop->second));
        }
        QAccessible::updateAccessibility(&focused);
    }
    viewport()->update();
}

bool FittedListView::focusNextPrevChild(bool next) {
    if (hasFocus()) {
        const auto all = stops();
        auto at = focus_ ? std::find(all.begin(), all.end(), *focus_) : all.end();
        if (at != all.end()) {
            if (next && at + 1 != all.end()) {
                setStop(*(at + 1));
                return true;
            }
            if (!next && at != all.begin()) {
                setStop(*(at - 1));
                return true;
            }
        }
    }
    // Past the last control (or before the first): on to the next widget.
    return QWidget::focusNextPrevChild(next);
}

void FittedListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const auto all = stops();
    if (all.empty()) {
        setStop(std::nullopt);
        // Rows without a control (resolved requests only): Tab passes through.
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
            QWidget::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
        }
        return;
    }
    if (event->reason() == Qt::TabFocusReason) {
        setStop(all.front());
    } else if (event->reason() == Qt::BacktabFocusReason) {
        setStop(all.back());
    } else if (!focus_ || !control(*focus_)) {
        setStop(all.front());
    } else {
        setStop(focus_);
    }
}

void FittedListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void FittedListView::keyPressEvent(QKeyEvent* event) {
    if (const auto focused = focus_ ? control(*focus_) : std::nullopt) {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
            key == Qt::Key_Select) {
            emit controlActivated(focus_->first, focus_->second, focused->rect);
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            emit copyRequested(focus_->first, focus_->second);
            event->accept();
            return;
        }
    }
    // Arrows, Home and End move the current row, which means nothing here: the page scrolls.
    event->ignore();
}

void FittedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A picker's choice is read out with it.
    if (focus_ && focus_->first >= topLeft.row() && focus_->first <= bottomRight.row()) {
        setStop(control(*focus_) ? focus_ : std::nullopt);
    }
}

void FittedListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        for (const auto& button : controlsOf(index.row())) {
            if (button.enabled && button.rect.contains(event->position().toPoint())) {
                setStop(Stop{index.row(), button.id});
                setFocus(Qt::MouseFocusReason);
                break;
            }
        }
    }
    QListView::mousePressEvent(event);
}

} // namespace qm::vault
