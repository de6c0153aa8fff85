// The rows of the repository screens' lists as they draw them, with the look the application
// runs with: every line of text, selected or not, reads at 4.5:1 or more on the background
// drawn behind it.

#include "ScreenFixture.hpp"
#include "screens/repository/ExclusionsSheet.hpp"
#include "screens/repository/FileListModel.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/Legibility.hpp"
#include "screens/repository/RepositoryView.hpp"

#include <QImage>
#include <QItemSelectionModel>
#include <QListView>

#include <map>

namespace qm::testing {
namespace {

// Enough pixels per point that the strokes of small text are solid, not only smoothed edges.
constexpr qreal scale = 4;

// The contrast of each line of text of `row` against the colour behind it, top to bottom, as
// the view draws the row now.
std::vector<double> lineContrasts(QListView& view, int row) {
    QImage whole(view.viewport()->size() * scale, QImage::Format_RGB32);
    whole.setDevicePixelRatio(scale);
    view.viewport()->render(&whole);
    const QRect rowRect = view.visualRect(view.model()->index(row, 0));
    const QImage image =
        whole.copy(QRect(rowRect.topLeft() * scale, rowRect.size() * scale).adjusted(0, 2, 0, -2));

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
                std::max(strongest, screens::contrastRatio(QColor(image.pixel(x, y)), background));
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
        const auto lines = lineContrasts(view, row);
        const std::string which = view.objectName().toStdString() + " row " + std::to_string(row) +
                                  (row == selected ? " (selected)" : " (not selected)");
        ASSERT_EQ(lines.size(), lineCount) << which;
        for (std::size_t line = 0; line < lines.size(); ++line) {
            EXPECT_GE(lines[line], screens::legibleContrast) << which << ", line " << line + 1;
        }
    }
}

class RowContrastTest : public ScreenFixture {};

TEST_F(RowContrastTest, ConnectionFileAndExclusionRowsReadSelectedOrNot) {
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

} // namespace
} // namespace qm::testing
