#pragma once

// A list view as tall as its rows, for a list that scrolls with the screen around it rather
// than on its own; rows are still painted only where they are visible.
//
// The controls its delegate draws into the rows (a RowControlSource) are reached from the
// keyboard: Tab and Shift+Tab move through the enabled controls of every row in order and then
// on to the next widget, Enter presses the focused one and Space presses it when released (as a
// push button does; a held key presses once), Ctrl+C copies it; a click on a control focuses it
// too. For assistive technology each control is an accessible child of the view
// (RowControlsAccessible), named after the control and its row.
//
// The model's rows are replaced whole (a reset) when what they show changes, and a row may then
// sit elsewhere: the focus and the accessible children follow their row by its key (rowKeyRole),
// never by its number. When the focused row or control is gone, the focus goes to a control
// that destroys nothing (the next row's first), or to the list itself.

#include "vault/ui/RowPainting.hpp"

#include <QListView>

#include <optional>
#include <utility>
#include <vector>

namespace qm::vault {

class RowControlSource {
public:
    virtual ~RowControlSource() = default;
    // The row's controls in Tab order, placed for `option.rect`.
    virtual std::vector<RowButton> rowControls(const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const = 0;
};

class FittedListView : public QListView {
    Q_OBJECT

public:
    // The row's stable identity (an item or request id, as text), which the model gives.
    static constexpr int rowKeyRole = Qt::UserRole + 1;

    explicit FittedListView(QWidget* parent = nullptr);

    // The accessible name while no control has the focus.
    void setListName(const QString& name);

    // Recomputes the height from the rows; called after the model changes.
    void fitToRows();

    // The control of `row` that has the keyboard focus; none while the view has no focus.
    std::optional<int> focusedControl(int row) const;
    // Gives the view the focus on that control (a row's own action moved it).
    void focusControl(int row, int control);

    // Every row's controls, enabled or not, as they are placed now.
    std::vector<RowButton> controlsOf(int row) const;
    int rowCount() const;
    QString rowKey(int row) const;
    // The row that has this key now.
    std::optional<int> rowOfKey(const QString& key) const;
    // The row's text for assistive technology.
    QString rowName(int row) const;
    // Presses the control as Space would (an assistive technology's press action).
    void activateControl(int row, int control);

    void reset() override;

signals:
    void controlActivated(int row, int control, QRect rect);
    void copyRequested(int row, int control);
    // The rows were replaced (after the focus has followed its row).
    void rowsReset();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    using Stop = std::pair<int, int>; // row, control id

    std::vector<Stop> stops() const;
    std::optional<RowButton> control(const Stop& stop) const;
    // Where the focus is now: its control in its row wherever the row went, else the first
    // control that destroys nothing from the row's place on, else before it; none when no
    // row has one.
    std::optional<Stop> followedStop() const;
    std::optional<Stop> harmlessStopFrom(int row) const;
    // Moves the focus without announcing it.
    void keepStop(std::optional<Stop> stop);
    void setStop(std::optional<Stop> stop);

    std::optional<Stop> focus_;
    // The focused row's key.
    QString focusKey_;
    // The control Space went down on (its row's key, its id), pressed when Space comes up.
    std::optional<std::pair<QString, int>> spaceDown_;
};

} // namespace qm::vault
