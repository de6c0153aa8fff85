#pragma once

// The application's colours and its light appearance.

#include <QColor>

class QApplication;
class QWidget;

namespace qm::look {

QColor quillPaper();
QColor quillInk();
QColor quillBlue();
QColor quillGreen();
QColor quillAmber();
QColor quillRed();

// The dimmed foreground for secondary text and neutral marks: dark enough for 4.5:1 on white and
// on quillPaper.
QColor secondaryText();
// The fill under white text: prominent buttons, the checked segment of a picker and selected
// rows. quillBlue itself gives white text only 3.6:1, so the accent is quillBlue darkened to
// above 4.5:1.
QColor accent();
// The warning tint of the sign-in screen's health pill.
QColor systemOrange();

// `over` at `opacity` laid on opaque `under`.
QColor blend(const QColor& under, const QColor& over, qreal opacity);

// Paints `page` in quillPaper behind its children (the background of the pages).
void usePaperBackground(QWidget& page);

// The Fusion style with a light palette, so the look is the same under any desktop theme.
void applyLightAppearance(QApplication& application);

} // namespace qm::look
