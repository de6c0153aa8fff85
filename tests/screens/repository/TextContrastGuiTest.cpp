// The texts of the repository screens as they draw them, with the look the application runs
// with: every line of text, in a list row selected or not and in the Repository detail, reads at
// 4.5:1 or more on the background drawn behind it.

#include "ScreenFixture.hpp"
#include "look/Legibility.hpp"
#include "screens/repository/ExclusionsSheet.hpp"
#include "screens/repository/FileListModel.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "screens/repository/ValueText.hpp"

#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>

#include <map>

namespace qm::testing {
namespace {

// Enough pixels per point that the strokes of small text are solid, not only smoothed edges.
constexpr qreal scale = 4;

// `area` of `widget` as it draws itself now, at `scale`.
QImage rendered(QWidget& widget, const QRect& area) {
    QImage whole(widget.size() * scale, QImage::Format_RGB32);
    whole.setDevicePixelRatio(scale);
    widget.render(&whole);
    return whole.copy(QRect(area.topLeft() * scale, area.size() * scale));
}

// The contrast of each line of text in `image` against the colour behind it, top to bottom.
std::vector<double> lineContrasts(const QImage& image) {
    // The background is the most common colour; text is whatever differs from it.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const QColor background(std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                                return a.second < b.second;
                            })->first);
    std::vector<double> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        double strongest = 1;
        for (int x = 0; x < image.width(); ++x) {
            strongest =
                std::max(strongest, look::contrastRatio(QColor(image.pixel(x, y)), background));
        }
        // Rows of pixels with ink belong to one line until a row without any.
        const bool ink = strongest > 1.05;
        if (ink && !inLine) {
            lines.push_back(strongest);
        } else if (ink) {
            lines.back() = std::max(lines.back(), strongest);
        }
        inLine = ink;
    }
    return lines;
}

// Each row of `view`, the one of `selected` chosen, has `lineCount` lines that all read.
void expectLegible(QListView& view, int selected, std::size_t lineCount) {
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        // A pixel row off each edge, where a neighbouring row's selection may begin.
        const QRect rowRect = view.visualRect(view.model()->index(row, 0)).adjusted(0, 1, 0, -1);
        const auto lines = lineContrasts(rendered(*view.viewport(), rowRect));
        const std::string which = view.objectName().toStdString() + " row " + std::to_string(row) +
                                  (row == selected ? " (selected)" : " (not selected)");
        ASSERT_EQ(lines.size(), lineCount) << which;
        for (std::size_t line = 0; line < lines.size(); ++line) {
            EXPECT_GE(lines[line], look::legibleContrast) << which << ", line " << line + 1;
        }
    }
}

class TextContrastTest : public ScreenFixture {};

TEST_F(TextContrastTest, ConnectionFileAndExclusionRowsReadSelectedOrNot) {
    const auto alpha = makeRepository("alpha");
    const auto beta = makeRepository("beta");
    connect(alpha->root());
    connect(beta->root());
    index();
    screens::RepositoryView repositoryView(*state);
    repositoryView.resize(1100, 700);
    repositoryView.show();
    screens::IndexDiagnosticsView diagnostics(*state);
    diagnostics.resize(1100, 700);
    diagnostics.show();
    processEventsUntil([&] { return !state->isRefreshingRepositoryInformation(); });

    // The connection rows: a name over the project and status; the second one is selected.
    auto& connections = repositoryView.connectionList();
    ASSERT_TRUE(connections.selectionModel()->isRowSelected(1, {}));
    expectLegible(connections, 1, 2);
    // The file rows: one path each.
    auto& files = diagnostics.fileList();
    ASSERT_GE(files.model()->rowCount(), 2);
    diagnostics.chooseFile(
        files.model()->index(0, 0).data(screens::FileListModel::idRole).toString());
    ASSERT_TRUE(files.selectionModel()->isRowSelected(0, {}));
    expectLegible(files, 0, 1);
    // The exclusions sheet's rows: one path each.
    repositoryView.showExclusions();
    auto& excluded = repositoryView.exclusionsSheet()->list();
    ASSERT_GE(excluded.model()->rowCount(), 1);
    excluded.selectionModel()->select(excluded.model()->index(0, 0),
                                      QItemSelectionModel::ClearAndSelect);
    expectLegible(excluded, 0, 1);
}

TEST_F(TextContrastTest, EveryTextOfTheRepositoryDetailReads) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    index();
    screens::RepositoryView view(*state);
    view.resize(1300, 800);
    view.show();
    processEventsUntil([&] { return !state->isRefreshingRepositoryInformation(); });
    processEventsFor(50);
    QWidget* detail = view.detail();
    ASSERT_NE(detail->findChild<QWidget*>(QStringLiteral("localIndex")), nullptr);

    std::vector<QWidget*> texts;
    for (auto* label : detail->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.push_back(label);
        }
    }
    for (auto* value : detail->findChildren<screens::ValueText*>()) {
        texts.push_back(value);
    }
    ASSERT_GE(texts.size(), 20u);
    for (auto* text : texts) {
        if (!text->isVisible()) {
            continue;
        }
        const QRect area(text->mapTo(&view, QPoint(0, 0)), text->size());
        const auto lines = lineContrasts(rendered(view, area));
        const std::string which =
            text->objectName().toStdString() + " \"" +
            (qobject_cast<QLabel*>(text) ? qobject_cast<QLabel*>(text)->text()
                                         : static_cast<screens::ValueText*>(text)->text())
                .toStdString() +
            "\"";
        ASSERT_FALSE(lines.empty()) << which;
        for (const double contrast : lines) {
            EXPECT_GE(contrast, look::legibleContrast) << which;
        }
    }
}

} // namespace
} // namespace qm::testing
