#pragma once

// A value shown as plain text that wraps anywhere it must (a path or a remote has no blanks to
// wrap at), never widens its layout, grows in height with its lines, and can be selected and
// copied with the mouse and the keyboard.

#include <QTextEdit>

namespace qm::screens {

class ValueText final : public QTextEdit {
    Q_OBJECT

public:
    ValueText(const QString& text, const QFont& font, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Leaves a selection alone when the text stays the same.
    void setValue(const QString& text);

    // The whole text on one line, and the narrowest width it is still read well at.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void fitHeight();

    int lineWidth_ = 0;
};

} // namespace qm::screens
