#pragma once

// A flat list of delegate-painted rows of differing heights that stays fast with many
// thousands of rows: a header-less QTreeView, which asks a row for its height only when the row
// is laid out on screen (a QListView would measure every row on each change). Scrolls by row.
// When its width changes the rows are measured again, since their text wraps.

#include <QTreeView>

namespace qm::screens {

class RowListView : public QTreeView {
    Q_OBJECT

public:
    enum class Rows { inert, selectable };

    explicit RowListView(Rows rows, QWidget* parent = nullptr);

    // The sum of every row's height, for a short list framed to its content.
    int contentHeight() const;
    // From now on the view is exactly as tall as its rows, at whatever width it is given;
    // `setFixedHeightOfRows` ends that, leaving the view `height` tall (it then scrolls its
    // rows itself).
    void fitHeightToContent();
    void setFixedHeightOfRows(int height);
    // Space kept clear above the first row and below the last.
    void setVerticalInsets(int top, int bottom) { setViewportMargins(0, top, 0, bottom); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int laidOutWidth_ = -1;
    bool fitsContent_ = false;
};

} // namespace qm::screens
