#pragma once

// The symbol names the screens use for icons, each drawn by a bundled SVG, so the icons look
// the same under every desktop theme.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>
#include <vector>

namespace qm::look {

// The ink of icons that are not tinted.
QColor symbolInk();

// Every known symbol name, in the table's order.
const std::vector<std::string_view>& symbolNames();
bool hasSymbol(std::string_view name);

// The symbol drawn in `tint`, the white cut-outs of a filled symbol in `cutout` (on a filled
// button the button's colour); an empty icon for an unknown name.
QIcon symbolIcon(std::string_view name, const QColor& tint = symbolInk(),
                 const QColor& cutout = Qt::white);
// One rendering of the symbol, `side` device-independent pixels square.
QPixmap symbolPixmap(std::string_view name, int side, const QColor& tint = symbolInk(),
                     qreal devicePixelRatio = 1.0, const QColor& cutout = Qt::white);

} // namespace qm::look
