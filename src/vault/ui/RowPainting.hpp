#pragma once

// What the two lists of the Vault screen share: rows drawn as white rounded cards with a faint
// outline, and the controls drawn into a row (push buttons, a picker, a selectable secret),
// hit-tested and reached with Tab by the same layout that drew them.

#include <QIcon>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QStyle;
class QWidget;

namespace qm::vault {

struct RowButton {
    enum class Kind { pushButton, picker, text };

    int id = 0;
    QString text; // also the control's accessible name
    QIcon icon;
    bool enabled = true;
    bool destructive = false;
    QRect rect; // filled in by layoutButtons for push buttons
    Kind kind = Kind::pushButton;
    QString description{}; // read out with the name: a picker's choice, a revealed secret
};

// Draws the card: `fill` (white unless selected), the given corner radius, black at 7 % opacity
// as a 1-point outline.
void paintCard(QPainter& painter, const QRect& rect, int radius, const QColor& fill);

// A push button of a row.
RowButton pushButton(int id, const QString& text, const QIcon& icon, bool enabled = true,
                     bool destructive = false);

// The size a push button with this text and icon takes in `widget`'s style.
QSize buttonSize(const QWidget* widget, const RowButton& button);

// Places the buttons side by side ending at `right`, vertically centred on `centreY`, 6
// points apart; returns the left edge of the first.
int layoutButtons(const QWidget* widget, std::vector<RowButton>& buttons, int right, int centreY);

// Draws the push buttons; the one with `focusedId` (-1: none) with the focus ring.
void paintButtons(QPainter& painter, const QWidget* widget, const std::vector<RowButton>& buttons,
                  int focusedId = -1);

// The keyboard focus around a control, in the highlight colour (3:1 at least on the card).
void paintFocusRing(QPainter& painter, const QWidget* widget, const QRect& rect);

// The enabled push button under `point`; -1 when none.
int buttonAt(const std::vector<RowButton>& buttons, const QPoint& point);

} // namespace qm::vault
