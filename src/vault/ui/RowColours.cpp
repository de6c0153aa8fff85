#include "vault/ui/RowColours.hpp"

#include "look/Palette.hpp"

#include <QPalette>

namespace qm::vault {

RowColours rowColours(const QPalette& palette, bool selected) {
    if (!selected) {
        return {Qt::white, look::quillInk(),
                look::legibleAgainst(look::secondaryText(), Qt::white)};
    }
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    return {look::legibleAgainst(palette.color(QPalette::Active, QPalette::Highlight), text), text,
            text};
}

} // namespace qm::vault
