#pragma once

// What assistive technology sees of a FittedListView: a list whose children are the controls
// the delegate draws into the rows, in Tab order, each a push button, combo box or text with
// its name ("Reveal, GitHub"), its description (a picker's choice, a revealed secret), its
// place on screen, whether it is enabled or focused, and a press action.

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QString>

#include <map>
#include <utility>

namespace qm::vault {

class FittedListView;

// Lets Qt make the accessible interface of every FittedListView. Idempotent.
void installRowControlsAccessible();

class RowControlsAccessible : public QAccessibleWidget {
public:
    explicit RowControlsAccessible(FittedListView* view);
    ~RowControlsAccessible() override;

    // The child index of the row's control; -1 when it is not there.
    static int childIndex(const FittedListView& view, int row, int control);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    FittedListView& view() const;
    // Once the rows are replaced: the children of rows or controls no longer there go.
    void dropStaleChildren();

    // One interface per (row key, control), made when first asked for and owned by Qt's
    // cache; it acts on its own row wherever the row has moved.
    mutable std::map<std::pair<QString, int>, QAccessible::Id> children_;
    QMetaObject::Connection rowsReset_;
};

} // namespace qm::vault
