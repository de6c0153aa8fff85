#pragma once

// The filled buttons of the look: the prominent button (the one main action of a panel) and the
// segments of a segmented picker, whose checked segment wears the same accent.

class QPushButton;

namespace qm::look {

// Fills `button` in the accent with white text (a paler fill while disabled, a darker one while
// pressed). Icons it shows should be tinted white to match.
void makeProminent(QPushButton& button);

// Where a segment sits in its picker: the outer ends are rounded.
enum class SegmentPosition { only, first, middle, last };

// The position of segment `index` of `count`.
SegmentPosition segmentPosition(int index, int count);

// A checkable segment: white with dark text, outlined; while checked the accent with white
// text, so the choice shows at a glance.
void makeSegment(QPushButton& button, SegmentPosition position);

} // namespace qm::look
