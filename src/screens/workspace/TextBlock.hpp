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

// `base` with the given pixel size and weight.
QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal);

// The text styles the screens use, in pixels (the platform's named styles, kept in order).
namespace textStyle {
inline constexpr int caption = 11;
inline constexpr int subheadline = 12;
inline constexpr int body = 13;
inline constexpr int headline = 13;
inline constexpr int title3 = 16;
inline constexpr int title2 = 19;
} // namespace textStyle

} // namespace qm::screens
