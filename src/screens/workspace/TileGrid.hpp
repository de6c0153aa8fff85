#pragma once

// Tiles in as many columns of at least 190 points as the width allows, 12 points apart.

#include <QWidget>

#include <vector>

class QGridLayout;

namespace qm::screens {

class TileGrid final : public QWidget {
public:
    explicit TileGrid(QWidget* parent = nullptr);

    void addTile(QWidget* tile);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int columns);

    QGridLayout* grid_;
    std::vector<QWidget*> tiles_;
    int columns_ = 0;
};

// One tile: the caption over the value (at most 4 lines), on white with rounded corners.
QWidget* detailTile(const QString& title, const QString& value, QWidget* parent = nullptr);

} // namespace qm::screens
