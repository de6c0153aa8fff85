/*
 * Builds the look widgets under one offscreen QApplication shared by the whole suite, and checks
 * them through their labels, their sizes and the pixels they paint. Labels are found by object
 * name, so the names in the widgets and in these tests have to agree. Where a size comes from a
 * layout, the widget is shown and events are processed before it is measured. Colours are compared
 * exactly, at points or by counts chosen to keep clear of text and blended edges.
 */
#include "look/ButtonStyles.hpp"
#include "look/HeaderBlock.hpp"
#include "look/MetricCard.hpp"
#include "look/Palette.hpp"
#include "look/PanelStyle.hpp"
#include "look/ProjectRow.hpp"
#include "look/QuillmereMark.hpp"
#include "look/StatusDot.hpp"
#include "look/Symbols.hpp"
#include "support/qt/ContrastChecks.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace qm::look {
namespace {

// QApplication takes argc by reference and keeps using it and argv, so both have to live as long
// as the application; at namespace scope they do.
int argc = 1;
char appName[] = "look-test";
char* argv[] = {appName, nullptr};

class LookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The platform plugin is chosen while QApplication is constructed, so the variable has to
        // be set before the next line. With offscreen the tests need no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = new QApplication(argc, argv);
        applyLightAppearance(*application);
    }
    static inline QApplication* application = nullptr;
};

// Id, name and health stay the same, so what differs between two rows comes from the status or the
// next action alone.
client::Project project(std::string status, std::optional<std::string> nextAction) {
    client::Project p;
    p.id = "p1";
    p.name = "Harbour";
    p.status = std::move(status);
    p.health = "ON_TRACK";
    p.nextAction = std::move(nextAction);
    return p;
}

// The lookup neither folds case nor trims: "ON_TRACK" is green, but "on_track" and "ON_TRACK "
// with its trailing blank fall back to the secondary text colour, as do the empty and the unknown
// status.
TEST_F(LookTest, StatusColoursCompareExactly) {
    const struct {
        std::string status;
        QColor expected;
    } cases[] = {
        {"ON_TRACK", quillGreen()},        {"BLOCKED", quillRed()},       {"AT_RISK", quillAmber()},
        {"NEEDS_ATTENTION", quillAmber()}, {"on_track", secondaryText()}, {"", secondaryText()},
        {"ON_TRACK ", secondaryText()},    {"PAUSED", secondaryText()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusColor(c.status), c.expected) << c.status;
    }
}

TEST_F(LookTest, PaletteMatchesTheComponents) {
    EXPECT_EQ(quillBlue(), QColor::fromRgbF(0.04f, 0.52f, 1.0f));
    EXPECT_EQ(quillPaper().alpha(), 255);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST_F(LookTest, ProjectRowShowsStatusWordsAndOnlyARealNextAction) {
    const struct {
        std::optional<std::string> nextAction;
        bool shown;
    } cases[] = {{std::nullopt, false}, {"", false}, {"  \n\t", false}, {"  call Ada ", true}};
    for (const auto& c : cases) {
        const ProjectRow row(project("IN_PROGRESS", c.nextAction));
        const auto* next = row.findChild<QLabel*>(QStringLiteral("projectNextAction"));
        // findChild gives null when there is no such label, so this asks whether the row created
        // one at all, not whether it is visible.
        EXPECT_EQ(next != nullptr, c.shown);
        if (next) {
            // Blanks decide only whether the label exists. The text itself is not trimmed: "  call
            // Ada " keeps the blanks at both ends.
            EXPECT_EQ(next->text(), QString::fromStdString(*c.nextAction));
        }
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("projectStatus"))->text(),
                  QStringLiteral("IN PROGRESS"));
    }
    // A status without an underscore passes through as it is, while IN_PROGRESS above has its
    // underscore turned into a space.
    EXPECT_EQ(displayStatus("ACTIVE"), QStringLiteral("ACTIVE"));
}

// A QLabel left at its default format guesses from the text and would render "<b>x</b>" as bold.
// Plain text has to be set on every label in the row, so that markup in a project's name or next
// action shows as typed.
TEST_F(LookTest, LabelsShowServerTextAsPlainText) {
    const ProjectRow row(project("<b>x</b>", std::string("<i>y</i>")));
    for (const auto* label : row.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    const MetricCard card(QStringLiteral("<b>7</b>"), QStringLiteral("Projects"));
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("metricValue"))->textFormat(), Qt::PlainText);
}

// Shrinking comes first and eliding only when that is not enough. At 145 wide "12" keeps the full
// 32 pixel font, twelve characters get a smaller one, and thirty-two characters are shrunk and
// still cut. The same twelve at 400 wide stay at full size.
TEST_F(LookTest, AMetricValueWiderThanItsCardIsDrawnSmallerThenElided) {
    const struct {
        const char* value;
        int width;
        bool smaller;
        bool elided;
    } cases[] = {
        {"12", 145, false, false},
        {"0123456789ab", 145, true, false},
        {"0123456789ab", 400, false, false},
        {"0123456789abcdef0123456789abcdef", 145, true, true},
    };
    for (const auto& c : cases) {
        MetricCard card(QString::fromUtf8(c.value), QStringLiteral("Revision"));
        card.resize(c.width, card.sizeHint().height());
        card.show();
        // The label has its final width only once the show and resize events are delivered; the
        // font and the elided text are read after that.
        QApplication::processEvents();
        const auto* value = card.findChild<QLabel*>(QStringLiteral("metricValue"));
        EXPECT_EQ(value->font().pixelSize() < 32, c.smaller) << c.value << " " << c.width;
        EXPECT_EQ(value->text() != card.value(), c.elided) << c.value << " " << c.width;
        // The tooltip carries the full value exactly when the label no longer does, and stays
        // empty otherwise.
        EXPECT_EQ(value->toolTip(), c.elided ? card.value() : QString()) << c.value;
        EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width());
        // A long value must not push the card wider than it was asked to be, or a row of cards
        // would lose its even widths.
        EXPECT_EQ(card.width(), c.width);
    }
}

TEST_F(LookTest, AHeaderTitleWrapsInsteadOfWideningThePage) {
    HeaderBlock header(QStringLiteral("Import from ChatGPT or Claude URL"),
                       QStringLiteral("Import a shared conversation link."));
    auto* title = header.findChild<QLabel*>(QStringLiteral("headerTitle"));
    // Narrower than the title on one line: it takes a second line.
    EXPECT_LT(header.minimumSizeHint().width(), 300);
    EXPECT_GT(header.heightForWidth(300), header.heightForWidth(1000));
    // Two lines are expected at 300 and one at 1000. The 4 pixels allow for line spacing: if one
    // line took 30, at least 56 would be asked for.
    EXPECT_GE(title->heightForWidth(300), 2 * title->heightForWidth(1000) - 4);
}

TEST_F(LookTest, TheCheckedSegmentWearsTheAccentWithWhiteText) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // The buttons are declared after the row, so they are destroyed before it and leave its list
    // of children. Declared the other way round, the row would delete objects that live on the
    // stack.
    QPushButton checked(QStringLiteral("Open"));
    QPushButton unchecked(QStringLiteral("All"));
    makeSegment(checked, SegmentPosition::first);
    makeSegment(unchecked, SegmentPosition::last);
    // Qt ignores setChecked on a button that is not checkable, which is how a QPushButton starts,
    // so makeSegment has to run first.
    checked.setChecked(true);
    layout->addWidget(&checked);
    layout->addWidget(&unchecked);
    row.show();
    const auto fill = [](QPushButton& button) {
        // A point 3 pixels in from the top right corner lies on the fill, past the border and away
        // from the centred text.
        return button.grab().toImage().pixelColor(button.width() - 3, 3);
    };
    EXPECT_EQ(fill(checked).rgb(), accent().rgb());
    EXPECT_EQ(fill(unchecked).rgb(), QColor(Qt::white).rgb());
    // White on the accent and the secondary text on white and on the paper: 4.5:1 at least.
    EXPECT_GE(testing::contrastRatio(Qt::white, accent()), 4.5);
    for (const QColor& under : {QColor(Qt::white), quillPaper()}) {
        // The secondary text colour is laid over each background first, so the ratio is that of
        // the colour as it is seen there.
        EXPECT_GE(testing::contrastRatio(testing::composite(secondaryText(), under), under), 4.5);
    }
}

TEST_F(LookTest, PanelFillsTheWidthButNotTheHeight) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Without margins the panel can take the host's full 800 pixels; the stretch below absorbs the
    // spare height, so a panel that still grew tall would be asking for it itself.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = panelStyle(new QLabel(QStringLiteral("Active portfolio")));
    layout->addWidget(panel);
    layout->addStretch(1);
    host.resize(800, 600);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(panel->width(), 800);
    EXPECT_LT(panel->height(), 100);
    EXPECT_EQ(panel->content()->pos().x(), 16);
}

TEST_F(LookTest, MarkPaintsItsDotAtTheEndOfTheThirdStroke) {
    QuillmereMark mark;
    // The sampled points hold for this size only; at another size the strokes and the dot would
    // lie elsewhere.
    mark.resize(54, 54);
    const QImage image = mark.grab().toImage();
    EXPECT_EQ(image.pixelColor(43, 31).rgb(), quillBlue().rgb());
    EXPECT_EQ(image.pixelColor(27, 6).rgb(), QColor(Qt::white).rgb());
}

TEST_F(LookTest, AFilledSymbolOnAFilledButtonShowsItsCutOutsInTheButtonColour) {
    const QImage image = symbolPixmap("mic.circle.fill", 48, Qt::white, 1.0, quillBlue()).toImage();
    int white = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only opaque pixels of exactly the wanted colour count, each comparison adding 0 or
            // 1. Blended edge pixels match neither colour, which is why the checks below use lower
            // bounds and not exact counts. Cut-outs left transparent would leave blue at 0.
            white += pixel.alpha() == 255 && pixel.rgb() == QColor(Qt::white).rgb();
            blue += pixel.alpha() == 255 && pixel.rgb() == quillBlue().rgb();
        }
    }
    EXPECT_GT(white, 100);
    EXPECT_GT(blue, 20);
}

TEST_F(LookTest, EverySymbolRendersInItsTint) {
    // An empty or shortened list would let the loop below pass without checking much.
    ASSERT_GE(symbolNames().size(), 40u);
    for (const auto name : symbolNames()) {
        const QImage image = symbolPixmap(name, 24, quillRed()).toImage();
        bool tinted = false;
        for (int y = 0; y < image.height() && !tinted; ++y) {
            for (int x = 0; x < image.width() && !tinted; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // One opaque pixel in the exact tint is enough, and both loops stop there. A blank
                // image or one drawn in another colour never sets it.
                tinted = pixel.alpha() == 255 && pixel.rgb() == quillRed().rgb();
            }
        }
        EXPECT_TRUE(tinted) << name;
    }
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
    EXPECT_FALSE(symbolIcon("globe").isNull());
}

} // namespace
} // namespace qm::look
