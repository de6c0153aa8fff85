#pragma once

// The text colours of the Vault screen's row cards, chosen to read at 4.5:1 at least: ink and
// a dark grey on the white card; on a selected row the palette's highlighted text on its
// highlight, darkened as far as that takes.

#include "look/Legibility.hpp"

#include <QColor>

class QPalette;

namespace qm::vault {

struct RowColours {
    QColor background;
    QColor primary;   // titles, the secret
    QColor secondary; // captions: reason, requester, kind, details, notes, status
};

RowColours rowColours(const QPalette& palette, bool selected);

// The least contrast every text of a row has on its background.
inline constexpr double minimumTextContrast = look::legibleContrast;

} // namespace qm::vault
