/*
 * Measures how well two colours read together and shifts one of them in small steps until the
 * ratio is high enough. Translucent colours are flattened onto their background first, because the
 * luminance takes no account of alpha. The caption colour and the selection highlight both come
 * from this one search.
 */
#include "look/Legibility.hpp"

#include "look/Palette.hpp"

#include <QAbstractItemView>
#include <QPalette>

#include <cmath>

namespace qm::look {

// The result is opaque: black at alpha 0.56 over white gives a grey of about 0.44.
QColor laidOn(const QColor& front, const QColor& back) {
    const double alpha = static_cast<double>(front.alphaF());
    const auto mix = [alpha](float a, float b) {
        return static_cast<float>(static_cast<double>(a) * alpha +
                                  static_cast<double>(b) * (1 - alpha));
    };
    return QColor::fromRgbF(mix(front.redF(), back.redF()), mix(front.greenF(), back.greenF()),
                            mix(front.blueF(), back.blueF()));
}

namespace {

double luminance(const QColor& colour) {
    const auto linear = [](float component) {
        const auto channel = static_cast<double>(component);
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

} // namespace

// Black on white gives 1.05 / 0.05 = 21, and two equal colours give 1. The background has to be
// opaque, as its alpha is not looked at.
double contrastRatio(const QColor& front, const QColor& back) {
    const double a = luminance(laidOn(front, back));
    const double b = luminance(back);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// At a luminance of 0.18 black reaches 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so the goal
// chosen on either side of it can meet 4.5.
QColor legibleAgainst(const QColor& colour, const QColor& against) {
    const QColor start = laidOn(colour, against);
    // Away from the background: darker on a light one, lighter on a dark one.
    const QColor goal = luminance(against) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor moved = start;
    // Each step mixes from the start colour, not from the last result: step 30 is 30 percent of
    // the way and step 100 is the goal itself.
    for (int step = 1; step <= 100 && contrastRatio(moved, against) < legibleContrast; ++step) {
        moved = laidOn(QColor::fromRgbF(goal.redF(), goal.greenF(), goal.blueF(),
                                        static_cast<float>(step / 100.0)),
                       start);
    }
    return moved;
}

QColor secondaryTextOnPaper() {
    // Measured against the darker fill, since dark text that reads there has even more contrast on
    // the lighter paper.
    return legibleAgainst(secondaryText(), quillPaper().darker(108));
}

// The text colour stays and the highlight moves, so white text can only make the highlight darker.
// The disabled colours are left alone.
void useLegibleSelection(QAbstractItemView& view) {
    QPalette palette = view.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor text = palette.color(group, QPalette::HighlightedText);
        palette.setColor(group, QPalette::Highlight,
                         legibleAgainst(palette.color(group, QPalette::Highlight), text));
    }
    view.setPalette(palette);
}

} // namespace qm::look
