#include "vault/ui/RowColours.hpp"

#include "look/Palette.hpp"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace qm::vault {

namespace {

double channel(float value) {
    const double v = static_cast<double>(value);
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

RowColours rowColours(const QPalette& palette, bool selected) {
    if (!selected) {
        // The shared secondary grey (black at half opacity) gives 3.9:1 on white; 60 % reads.
        return {Qt::white, look::quillInk(), look::blend(Qt::white, Qt::black, 0.6)};
    }
    const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
    QColor background = palette.color(QPalette::Active, QPalette::Highlight);
    for (int step = 0; step < 20 && contrastRatio(background, text) < minimumTextContrast; ++step) {
        background = background.darker(110);
    }
    return {background, text, text};
}

} // namespace qm::vault
