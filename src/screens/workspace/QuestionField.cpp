/*
 * Turns Return and keypad Enter into submitted() without passing them on, so neither adds a line
 * break.
 */
#include "screens/workspace/QuestionField.hpp"

#include <QKeyEvent>

namespace qm::screens {

QuestionField::QuestionField(QWidget* parent)
    : GrowingTextField(4, parent) {}

void QuestionField::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift is tested, so Ctrl+Return submits too.
    if (isReturn && !event->modifiers().testFlag(Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    GrowingTextField::keyPressEvent(event);
}

} // namespace qm::screens
