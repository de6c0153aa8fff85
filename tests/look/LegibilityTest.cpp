// The contrast ratio and the colours moved to reach it.

#include "look/Legibility.hpp"

#include <gtest/gtest.h>

namespace qm::look {
namespace {

TEST(Legibility, ContrastRatioFollowsTheGuidelinesFormula) {
    const struct {
        QColor front;
        QColor back;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        // Half-transparent black is laid on the background first: mid grey.
        {QColor(0, 0, 0, 128), Qt::white, 4.00},
        {Qt::white, QColor(10, 133, 255), 3.61},
    };
    for (const auto& each : cases) {
        EXPECT_NEAR(contrastRatio(each.front, each.back), each.ratio, 0.01)
            << each.front.name(QColor::HexArgb).toStdString() << " on "
            << each.back.name().toStdString();
        if (each.front.alpha() == 255) {
            EXPECT_DOUBLE_EQ(contrastRatio(each.back, each.front),
                             contrastRatio(each.front, each.back));
        }
    }
}

TEST(Legibility, MovesAColourOnlyAsFarAsItMust) {
    const struct {
        QColor colour;
        QColor against;
    } cases[] = {
        {QColor(0, 0, 0, 128), Qt::white},                    // secondary text on a light row
        {QColor(10, 133, 255), Qt::white},                    // a highlight behind white text
        {QColor(0x50, 0x50, 0x50), QColor(0x20, 0x20, 0x20)}, // grey on a dark background
    };
    for (const auto& each : cases) {
        const QColor moved = legibleAgainst(each.colour, each.against);
        EXPECT_GE(contrastRatio(moved, each.against), legibleContrast);
        EXPECT_LT(contrastRatio(moved, each.against), legibleContrast + 0.25)
            << moved.name().toStdString();
    }
    // Colours that already read are left as they are.
    EXPECT_EQ(legibleAgainst(QColor(0x1d, 0x1d, 0x1f), Qt::white), QColor(0x1d, 0x1d, 0x1f));
}

} // namespace
} // namespace qm::look
