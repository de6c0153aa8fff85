#include "vault/ui/FittedListView.hpp"

#include "vault/ui/RowControlsAccessible.hpp"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <utility>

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

QString FittedListView::rowKey(int row) const {
    return model() != nullptr ? model()->index(row, 0).data(rowKeyRole).toString() : QString();
}

std::optional<int> FittedListView::rowOfKey(const QString& key) const {
    for (int row = 0; !key.isEmpty() && row < rowCount(); ++row) {
        if (rowKey(row) == key) {
            return row;
        }
    }
    return std::nullopt;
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
    // Announced afresh at its place now ("Reveal" became "Hide").
    if (focus_) {
        setStop(followedStop());
    }
}

void FittedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The height set by fitToRows brings another resize event at the same width, which ends here.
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

std::optional<FittedListView::Stop> FittedListView::followedStop() const {
    if (!focus_) {
        return std::nullopt;
    }
    const auto row = rowOfKey(focusKey_);
    if (row && control({*row, focus_->second})) {
        return Stop{*row, focus_->second};
    }
    // Gone: whatever now sits at its place is another row, so never its destructive control.
    return harmlessStopFrom(row.value_or(focus_->first));
}

std::optional<FittedListView::Stop> FittedListView::harmlessStopFrom(int row) const {
    const auto firstIn = [&](int at) -> std::optional<Stop> {
        for (const auto& button : controlsOf(at)) {
            if (button.enabled && !button.destructive) {
                return Stop{at, button.id};
            }
        }
        return std::nullopt;
    };
    for (int at = std::max(row, 0); at < rowCount(); ++at) {
        if (const auto stop = firstIn(at)) {
            return stop;
        }
    }
    for (int at = std::min(row, rowCount()) - 1; at >= 0; --at) {
        if (const auto stop = firstIn(at)) {
            return stop;
        }
    }
    return std::nullopt;
}

void FittedListView::reset() {
    QListView::reset();
    // A press still held belonged to the rows as they were.
    spaceDown_.reset();
    keepStop(followedStop());
    emit rowsReset();
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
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

void FittedListView::keepStop(std::optional<Stop> stop) {
    focus_ = stop;
    focusKey_ = stop ? rowKey(stop->first) : QString();
}

void FittedListView::setStop(std::optional<Stop> stop) {
    keepStop(stop);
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
        // On the list itself (its focused row went): Tab enters its controls.
        if (!focus_ && !all.empty()) {
            setStop(next ? all.front() : all.back());
            return true;
        }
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
    spaceDown_.reset();
    viewport()->update();
}

void FittedListView::keyPressEvent(QKeyEvent* event) {
    if (const auto focused = focus_ ? control(*focus_) : std::nullopt) {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
            key == Qt::Key_Select) {
            // A held key presses once: its repeats would land on whatever the press left the
            // focus on (after a delete, the next row).
            if (!event->isAutoRepeat() && key == Qt::Key_Space) {
                spaceDown_.emplace(focusKey_, focus_->second);
            } else if (!event->isAutoRepeat()) {
                emit controlActivated(focus_->first, focus_->second, focused->rect);
            }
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

void FittedListView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !spaceDown_) {
        QListView::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Only on the control it went down on, still there.
    const auto down = *std::exchange(spaceDown_, std::nullopt);
    if (focus_ && down == std::pair(focusKey_, focus_->second)) {
        if (const auto focused = control(*focus_)) {
            emit controlActivated(focus_->first, focus_->second, focused->rect);
        }
    }
}

void FittedListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A picker's choice is read out with it.
    if (focus_ && focus_->first >= topLeft.row() && focus_->first <= bottomRight.row()) {
        setStop(followedStop());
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
