#pragma once

// One block of plain text as the row delegates draw it: wrapped at word boundaries to a width,
// optionally cut after a number of lines (the last one elided), with extra space between lines.
// Nothing in the text is interpreted as markup.

#include <QFont>
#include <QString>

#include <limits>

class QPainter;
class QColor;

namespace qm::screens {

struct TextBlock {
    QString text;
    QFont font;
    int maxLines = std::numeric_limits<int>::max();
    qreal lineSpacing = 0;

    // The height the text takes at `width`.
    int height(int width) const;
    // Draws it with its top-left corner at (x, y); returns the height taken.
    int draw(QPainter& painter, int x, int y, int width, const QColor& color) const;
};

} // namespace qm::screens
