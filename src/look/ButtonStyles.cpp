/*
 * Styles plain push buttons through style sheets built from the palette colours. The colours are
 * read once per call and written into the sheet as hex names, so a button keeps them until it is
 * styled again. For a picker, the position worked out from index and count is what the segment
 * styling takes to decide its corners and left edge.
 */
#include "look/ButtonStyles.hpp"

#include "look/Palette.hpp"

#include <QPushButton>

namespace qm::look {

// The focus border takes 2px on each side and the padding gives up the same 2px (5 to 3, 14 to
// 12), so the button does not change size with focus. The disabled rule stands last because the
// later of two equally specific rules wins.
void makeProminent(QPushButton& button) {
    button.setProperty("prominent", true);
    button.setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 6px; padding: 5px 14px; font-weight: 600; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:focus { border: 2px solid %4; padding: 3px 12px; }"
                       "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.85); }")
            .arg(accent().name(), blend(accent(), Qt::black, 0.2).name(),
                 blend(Qt::white, quillBlue(), 0.45).name(),
                 blend(accent(), Qt::black, 0.45).name()));
}

// Of 3 segments, index 1 is middle and index 2 is last. A count of 0 or 1 gives only, whatever the
// index; with more segments, an index out of range ends up as middle.
SegmentPosition segmentPosition(int index, int count) {
    if (count <= 1) {
        return SegmentPosition::only;
    }
    return index == 0           ? SegmentPosition::first
           : index == count - 1 ? SegmentPosition::last
                                : SegmentPosition::middle;
}

void makeSegment(QPushButton& button, SegmentPosition position) {
    button.setCheckable(true);
    const bool roundLeft = position == SegmentPosition::only || position == SegmentPosition::first;
    const bool roundRight = position == SegmentPosition::only || position == SegmentPosition::last;
    // Neighbours share one outline: every segment but the first leaves out its left edge.
    const QString radii = QStringLiteral("border-top-left-radius: %1px; border-bottom-left-radius: "
                                         "%1px; border-top-right-radius: %2px;"
                                         " border-bottom-right-radius: %2px;")
                              .arg(roundLeft ? 6 : 0)
                              .arg(roundRight ? 6 : 0);
    const QString leftEdge = roundLeft ? QString() : QStringLiteral("border-left: none;");
    // The focus rule follows the checked one, so a checked segment with focus is outlined in the
    // darker colour instead of the accent.
    button.setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: #1d1d1f; border: 1px solid %1;"
                       " padding: 4px 12px; %2 %3 }"
                       "QPushButton:hover:!checked { background: %4; }"
                       // One weight for every state: a bolder checked label would not fit.
                       "QPushButton:checked { background: %5; color: white; border-color: %5; }"
                       "QPushButton:focus { border: 1px solid %6; }")
            .arg(QColor(0xb8, 0xb7, 0xb4).name(), radii, leftEdge,
                 blend(Qt::white, quillBlue(), 0.08).name(), accent().name(),
                 blend(accent(), Qt::black, 0.45).name()));
}

} // namespace qm::look
