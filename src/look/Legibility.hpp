#pragma once

// Text that reads on its background: the contrast ratio of two colours and the colours moved
// just far enough to reach 4.5:1, for every screen's rows and captions.

#include <QColor>

class QAbstractItemView;

namespace qm::look {

inline constexpr double legibleContrast = 4.5;

// `front` as it shows laid over the opaque `back`.
QColor laidOn(const QColor& front, const QColor& back);

// The contrast ratio of the accessibility guidelines, from 1 to 21; a translucent `front` is
// laid on `back` first.
double contrastRatio(const QColor& front, const QColor& back);

// `colour` (laid on `against` when translucent) moved towards black or white, away from
// `against`, until the two reach legibleContrast; unchanged when they already do.
QColor legibleAgainst(const QColor& colour, const QColor& against);

// The secondary text colour of the look, made to read at legibleContrast on the paper of the
// pages and on the slightly darker fill of the cards and groups standing on it.
QColor secondaryTextOnPaper();

// The view's selected rows: its highlighted-text colour on a highlight that reads with it.
void useLegibleSelection(QAbstractItemView& view);

} // namespace qm::look
