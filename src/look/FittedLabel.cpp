/*
 * Measures the whole text at falling pixel sizes and shows it at the first that fits the width, or
 * cut at the smallest. A resize starts the fit, which then sets font, text, tooltip and height
 * limit together. The full text and the starting font are kept apart from what is shown, so a
 * label made wider can grow back.
 */
#include "look/FittedLabel.hpp"

#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace qm::look {

namespace {

struct Lines {
    int count = 0;
    // Where the last line that may be shown starts.
    int lastShownStart = 0;
};

// Counts on past the maximum, so the caller can tell from the count whether the text fits; the
// start stays 0 when the maximum is not reached.
Lines layOut(const QString& text, const QFont& font, int width, int maximumLines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    Lines lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (++lines.count == maximumLines) {
            lines.lastShownStart = line.textStart();
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The font must be sized in pixels, since pixelSize() is -1 otherwise. A smallest size of 0, or
// one above the font's, becomes the font's own size.
FittedLabel::FittedLabel(QString text, const QFont& font, int maximumLines, int smallestPixelSize,
                         QWidget* parent)
    : QLabel(parent)
    , full_(std::move(text))
    , font_(font)
    , maximumLines_(maximumLines)
    , smallestPixelSize_(std::min(smallestPixelSize > 0 ? smallestPixelSize : font.pixelSize(),
                                  font.pixelSize())) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(font_);
    setText(full_);
    setMaximumHeight(maximumLines_ * QFontMetrics(font_).lineSpacing() + 1);
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit(event->size().width());
}

void FittedLabel::fit(int width) {
    if (width <= 0) {
        return;
    }
    QFont font = font_;
    QString shown = full_;
    QString tip;
    // With 14 as the font's size and 12 as the smallest, this tries 14, 13 and 12, and cuts the
    // text only when 12 fails too.
    for (int size = font_.pixelSize(); size >= smallestPixelSize_; --size) {
        font.setPixelSize(size);
        const Lines lines = layOut(full_, font, width, maximumLines_);
        if (lines.count <= maximumLines_) {
            break;
        }
        if (size == smallestPixelSize_) {
            // The last line shows the rest of the text elided, on one line.
            QString rest = full_.mid(lines.lastShownStart);
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            shown = full_.left(lines.lastShownStart).trimmed() + QLatin1Char('\n') +
                    QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
            // The single line starts at 0, so nothing stands before the line break and it has to
            // go.
            if (maximumLines_ == 1) {
                shown = shown.trimmed();
            }
            tip = full_;
        }
    }
    // Font and text are set only when they differ, because setting them makes the layout around
    // the label work out its sizes again.
    if (font != this->font()) {
        setFont(font);
    }
    if (shown != text()) {
        setText(shown);
    }
    setToolTip(tip);
    // Never taller than its lines, even before the first fit.
    setMaximumHeight(maximumLines_ * QFontMetrics(font).lineSpacing() + 1);
}

} // namespace qm::look
