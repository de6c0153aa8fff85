#include "screens/workspace/TextBlock.hpp"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace qm::screens {

namespace {

// QTextLayout breaks lines at the Unicode line separator only.
QString withLineSeparators(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

struct LaidOut {
    qreal height = 0;
    // Where the text of the last shown line starts, when later text was cut.
    int cutLineStart = -1;
};

// Lays the text out in `layout`; with a line limit the last line may stand for more text.
LaidOut layOut(QTextLayout& layout, const TextBlock& block, qreal width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    LaidOut result;
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines > 0) {
            y += block.lineSpacing;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
        if (lines == block.maxLines) {
            if (line.textStart() + line.textLength() < block.text.size()) {
                result.cutLineStart = line.textStart();
            }
            break;
        }
    }
    layout.endLayout();
    result.height = y;
    return result;
}

} // namespace

int TextBlock::height(int width) const {
    if (text.isEmpty()) {
        return static_cast<int>(std::ceil(QFontMetricsF(font).height()));
    }
    QTextLayout layout(withLineSeparators(text), font);
    return static_cast<int>(std::ceil(layOut(layout, *this, width).height));
}

int TextBlock::draw(QPainter& painter, int x, int y, int width, const QColor& color) const {
    painter.save();
    painter.setPen(color);
    painter.setFont(font);
    int taken = 0;
    if (text.isEmpty()) {
        taken = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
    } else {
        QTextLayout layout(withLineSeparators(text), font);
        const LaidOut laidOut = layOut(layout, *this, width);
        const int shown = layout.lineCount() - (laidOut.cutLineStart >= 0 ? 1 : 0);
        for (int index = 0; index < shown; ++index) {
            layout.lineAt(index).draw(&painter, QPointF(x, y));
        }
        if (laidOut.cutLineStart >= 0) {
            // The last line shows the rest of the text elided, on one line.
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            QString rest = text.mid(laidOut.cutLineStart);
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            painter.drawText(QPointF(x, y + last.y() + last.ascent()), elided);
        }
        taken = static_cast<int>(std::ceil(laidOut.height));
    }
    painter.restore();
    return taken;
}

} // namespace qm::screens
