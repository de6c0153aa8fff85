#pragma once

// The named text styles, as fonts sized in pixels (one point of the layouts is one pixel), and
// labels that never interpret their text as markup.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace qm::look {

enum class TextStyle { body, headline, subheadline, caption, title2, title3 };

// The style's font at its own weight (the headline is semibold, the others regular).
QFont textFont(TextStyle style);
QFont textFont(TextStyle style, QFont::Weight weight);
// The system font at `pixelSize`, for the fixed sizes (34 for page titles, 32 for metrics).
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// A plain-text label in `font`, in `color` when given (else the palette's text colour).
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color,
                   QWidget* parent = nullptr);
// Sets a label's text colour through its palette.
void setTextColor(QWidget& widget, const QColor& color);

} // namespace qm::look
