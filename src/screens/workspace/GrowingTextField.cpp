#include "screens/workspace/GrowingTextField.hpp"

#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace qm::screens {

GrowingTextField::GrowingTextField(int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , maximumLines_(maximumLines) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fitHeight);
    fitHeight();
}

void GrowingTextField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text into another number of lines.
    if (event->size().width() != event->oldSize().width()) {
        fitHeight();
    }
}

void GrowingTextField::fitHeight() {
    int lines = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // Past the last line it may take the field scrolls instead of growing.
    setVerticalScrollBarPolicy(lines > maximumLines_ ? Qt::ScrollBarAsNeeded
                                                     : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, maximumLines_);
    const int lineHeight = fontMetrics().lineSpacing();
    const int margins =
        static_cast<int>(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth() + 2;
    setFixedHeight(lines * lineHeight + margins);
}

} // namespace qm::screens
