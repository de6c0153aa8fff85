#pragma once

// What the workspace screens draw with, in one place: the palette colours, the secondary text
// colour, and the cards the row delegates paint themselves (a delegate cannot wear a widget's
// panel style).

#include "screens/workspace/TaskFilters.hpp"

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;
class QWidget;

namespace qm::screens {

QColor paperColor();
// The status dot's colour for a project health, by exact match.
StatusTint healthTint(std::string_view health);
QColor tintColor(StatusTint tint);
// The dimmed text colour of secondary lines.
QColor secondaryTextColor();

// A rounded card: `fill` inside, stroked (unless told not to) in black at opacity 0.07.
void paintCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
               bool stroked = true);
// The panel card: white at opacity 0.82, radius 16.
void paintPanel(QPainter& painter, const QRectF& rect);
// A one-pixel divider line across `rect`'s top edge.
void paintDivider(QPainter& painter, const QRectF& rect);

// Paints the status symbol `symbol` in `color`, centred in `rect`.
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol,
                 const QColor& color);

// The symbol image `symbol` as an icon in the text colour.
QIcon symbolIcon(std::string_view symbol);

// Gives `widget` the page background.
void usePaperBackground(QWidget& widget);
// Gives a list the white background of the row lists.
void whiteCard(QWidget& widget);

} // namespace qm::screens
