#pragma once

// What the two lists of the Vault screen share: rows drawn as white rounded cards with a faint
// outline, and push buttons drawn into a row, hit-tested by the same layout that drew them.

#include <QIcon>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QStyle;
class QWidget;

namespace qm::vault {

struct RowButton {
    int id = 0;
    QString text;
    QIcon icon;
    bool enabled = true;
    bool destructive = false;
    QRect rect; // filled in by layoutButtons
};

// Draws the card: white, the given corner radius, black at 7 % opacity as a 1-point outline.
void paintCard(QPainter& painter, const QRect& rect, int radius);

// The size a push button with this text and icon takes in `widget`'s style.
QSize buttonSize(const QWidget* widget, const RowButton& button);

// Places the buttons side by side ending at `right`, vertically centred on `centreY`, 6
// points apart; returns the left edge of the first.
int layoutButtons(const QWidget* widget, std::vector<RowButton>& buttons, int right, int centreY);

void paintButtons(QPainter& painter, const QWidget* widget, const std::vector<RowButton>& buttons);

// The enabled button under `point`; -1 when none.
int buttonAt(const std::vector<RowButton>& buttons, const QPoint& point);

} // namespace qm::vault
