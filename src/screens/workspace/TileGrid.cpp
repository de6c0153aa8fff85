/*
 * Lays tiles out in a grid whose column count follows the widget's width. Adding a tile or
 * crossing a width threshold leads to arrange, which takes all tiles out and places them again row
 * by row in the order they were added. The column count is remembered, so a resize that leaves it
 * unchanged moves nothing.
 */
#include "screens/workspace/TileGrid.hpp"

#include "look/FittedLabel.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/Widgets.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::screens {

namespace {

constexpr int minimumColumnWidth = 190;
constexpr int gap = 12;

class Tile final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, QRectF(rect()), 12, Qt::white);
    }
};

} // namespace

TileGrid::TileGrid(QWidget* parent)
    : QWidget(parent)
    , grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(gap);
    grid_->setVerticalSpacing(gap);
    // With the Maximum policy the height hint is also the upper limit, so spare height in the
    // parent does not pull the rows apart.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TileGrid::addTile(QWidget* tile) {
    tiles_.push_back(tile);
    // The count is 0 until the first resize; one column is used until then, since arrange divides
    // by it.
    arrange(std::max(columns_, 1));
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each column needs 190 and a gap, except the last, which has no gap; adding one gap to the
    // width makes up for that. Width 594 gives 606 / 202 = 3 columns, 593 gives 2, and 100 would
    // give 0, so at least 1 is kept.
    const int columns = std::max(1, (event->size().width() + gap) / (minimumColumnWidth + gap));
    if (columns != columns_) {
        arrange(columns);
    }
}

void TileGrid::arrange(int columns) {
    columns_ = columns;
    for (QWidget* tile : tiles_) {
        grid_->removeWidget(tile);
    }
    // A grid layout does not drop columns once it has had them. Without the reset, columns no
    // longer used would keep their stretch and take a share of the width.
    for (int column = 0; column < grid_->columnCount(); ++column) {
        grid_->setColumnStretch(column, 0);
    }
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        // With 3 columns, the tile at index 4 goes to row 1, column 1.
        const int position = static_cast<int>(index);
        grid_->addWidget(tiles_[index], position / columns, position % columns);
    }
    for (int column = 0; column < columns; ++column) {
        grid_->setColumnStretch(column, 1);
    }
}

QWidget* detailTile(const QString& title, const QString& value, QWidget* parent) {
    auto* tile = new Tile(parent);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(
        plainLabel(title, look::TextStyle::caption, QFont::DemiBold, Tone::secondary));
    auto* valueLabel = new look::FittedLabel(value, look::textFont(look::TextStyle::body), 4);
    valueLabel->setObjectName(QStringLiteral("tileValue"));
    layout->addWidget(valueLabel);
    layout->addStretch(1);
    // The tiles of one row share its height, their text at the top, as cards in a row do.
    tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return tile;
}

} // namespace qm::screens
