#pragma once

// What the workspace screens draw with beyond the shared look: the palette colour of a task
// status, and the cards, dividers and symbols the row delegates paint themselves (a delegate
// cannot hold the look's widgets).

#include "screens/workspace/TaskFilters.hpp"

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;
class QWidget;

namespace qm::screens {

QColor tintColor(StatusTint tint);

// A rounded card: `fill` inside, stroked (unless told not to) in the look's card outline.
void paintCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
               bool stroked = true);
// The panel card: white at opacity 0.82, radius 16, outlined.
void paintPanel(QPainter& painter, const QRectF& rect);
// A one-pixel divider line across `rect`'s top edge.
void paintDivider(QPainter& painter, const QRectF& rect);
// The symbol image `symbol` in `color`, `side` pixels square, centred in `rect`.
void paintSymbol(QPainter& painter, const QRectF& rect, int side, std::string_view symbol,
                 const QColor& color);

// Gives `widget` the page background.
void usePaperBackground(QWidget& widget);

} // namespace qm::screens
