/*
 * A text input that sets its own height from its content and turns Return into a signal. Each text
 * change counts the wrapped lines again; the constructor does so once, so an empty field starts
 * one line high.
 */
#include "screens/workspace/QuestionField.hpp"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace qm::screens {

namespace {

constexpr int maximumLines = 4;

} // namespace

QuestionField::QuestionField(QWidget* parent)
    : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::textChanged, this, &QuestionField::fitHeight);
    fitHeight();
}

void QuestionField::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only Shift is tested, so Return with Ctrl submits too. Leaving before the base class sees
    // the key keeps a line break out of the text.
    if (isReturn && !event->modifiers().testFlag(Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QuestionField::fitHeight() {
    int lines = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        // A block is one paragraph: two that wrap to 2 and 3 lines give 5, which scrolls at a
        // height of 4. One without laid-out lines counts as 1.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // Beyond four lines the field scrolls instead of growing.
    setVerticalScrollBarPolicy(lines > maximumLines ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, maximumLines);
    const int lineHeight = fontMetrics().lineSpacing();
    const int margins =
        static_cast<int>(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth() + 2;
    setFixedHeight(lines * lineHeight + margins);
}

} // namespace qm::screens
