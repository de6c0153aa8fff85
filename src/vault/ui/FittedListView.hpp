#pragma once

// A list view as tall as its rows, for a list that scrolls with the screen around it rather
// than on its own; rows are still painted only where they are visible.

#include <QListView>

namespace qm::vault {

class FittedListView : public QListView {
    Q_OBJECT

public:
    explicit FittedListView(QWidget* parent = nullptr);

    // Recomputes the height from the rows; called after the model changes.
    void fitToRows();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qm::vault
