#pragma once

// Plain text on at most a number of lines: first drawn smaller (down to a given size) until it
// fits, then cut after its last line with an ellipsis, the whole text then in the tooltip. It
// wraps at word boundaries and is laid out again at every width.

#include <QLabel>

namespace qm::look {

class FittedLabel : public QLabel {
    Q_OBJECT

public:
    // `font` is the size it is drawn at when the text fits; `smallestPixelSize` the least it is
    // drawn at before cutting (the font's own size: never smaller).
    FittedLabel(QString text, const QFont& font, int maximumLines, int smallestPixelSize = 0,
                QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit(int width);

    QString full_;
    QFont font_;
    int maximumLines_;
    int smallestPixelSize_;
};

} // namespace qm::look
