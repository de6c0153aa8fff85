// The Projects screen against the fake workspace server: the list and its shared selection, the
// detail's fallbacks, the web buttons, and the new-project sheet with its disabled rule, its
// body on the wire and a failed create that keeps the sheet open with its values.

#include "ScreenFixture.hpp"
#include "screens/workspace/NewProjectSheet.hpp"
#include "screens/workspace/ProjectDetailView.hpp"
#include "screens/workspace/ProjectsView.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/TileGrid.hpp"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace qm::testing {
namespace {

using screens::ProjectsView;

// Checks the Projects screen as a whole and some of its parts alone: detail texts, the tile grid
// and the arrangement need no open screen. The selection is a project id held in the shared state;
// list and detail both follow it, so a test changes it at one end and reads it at the other. The
// new-project sheet is opened through the screen's action; a successful create closes it and
// selects the new project, while a failed one leaves it open and puts the message in the state.
class ProjectsViewTest : public ScreenFixture {
protected:
    void openScreen() {
        signIn();
        screen = std::make_unique<ProjectsView>(*state);
        screen->resize(1200, 800);
        screen->show();
        settle();
    }

    QString detailText(const char* name) { return child<QLabel>(*screen, name).text(); }

    // Throws because ASSERT macros need a function returning void; GoogleTest reports the
    // exception as a failure of the test. findChild() returns a single sheet, so the visibility
    // check also rejects a closed one still among the screen's children. The reference is good
    // only as long as that sheet lives.
    screens::NewProjectSheet& openSheet() {
        screen->newProjectAction().trigger();
        settle();
        auto* sheet = screen->findChild<screens::NewProjectSheet*>();
        if (sheet == nullptr || !sheet->isVisible()) {
            throw std::logic_error("the sheet did not open");
        }
        return *sheet;
    }

    std::unique_ptr<ProjectsView> screen;
};

TEST_F(ProjectsViewTest, TheListFollowsTheSharedSelectionBothWays) {
    openScreen();
    // Later steps address projects by row, so the model has to hold the same records in the same
    // order as the state.
    ASSERT_EQ(screen->projectModel().records(), state->projects());
    auto& list = child<screens::RowListView>(*screen, "projectList");
    EXPECT_EQ(list.currentIndex().row(), 0);
    EXPECT_EQ(detailText("projectTitle").toStdString(), "Atlas Migration");

    // No events are processed between this change and the checks, so the id in the state and the
    // title in the detail have to be updated within the call.
    list.setCurrentIndex(screen->projectModel().index(1, 0));
    EXPECT_EQ(state->selectedProjectID(), "proj_harbor");
    EXPECT_EQ(detailText("projectTitle").toStdString(), "Harbor Docs");

    // The sidebar writes the same selection.
    state->setSelectedProjectID("proj_lumen");
    EXPECT_EQ(list.currentIndex().row(), 2);
    EXPECT_EQ(detailText("projectTitle").toStdString(), "Lumen Research");

    // An id that names no listed project shows the empty state.
    state->setSelectedProjectID("proj_gone");
    // The row selected before must be cleared too, or the list would still point at Lumen Research
    // while the detail shows no project.
    EXPECT_FALSE(list.selectionModel()->hasSelection());
    EXPECT_NO_THROW(child<QWidget>(*screen, "noProjectSelected"));
    expectPlainTextLabels(*screen);
}

TEST_F(ProjectsViewTest, DetailFallsBackOnlyForAbsentValues) {
    const client::Project lumen = [] {
        client::Project project;
        project.name = "Lumen";
        project.slug = "lumen";
        project.description = "Only a description";
        // Present but empty, unlike the fields not set here: tile 1 stays blank, whereas tiles 0,
        // 2 and 3 show their fallback texts.
        project.nextAction = "";
        return project;
    }();
    const auto tiles = screens::detailTiles(lumen);
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].second.toStdString(), "Not set");
    EXPECT_EQ(tiles[1].second.toStdString(), "");
    EXPECT_EQ(tiles[2].second.toStdString(), "No blocker summary");
    EXPECT_EQ(tiles[3].second.toStdString(), "No date");
    EXPECT_EQ(screens::projectNote(lumen).toStdString(), "Only a description");
    // Same project without its description, which leaves the note nothing to show but the fixed
    // sentence.
    client::Project bare = lumen;
    bare.description.reset();
    EXPECT_EQ(screens::projectNote(bare).toStdString(),
              "No summary yet. Use the web workspace or Ask view to generate/review reasoning.");
}

TEST_F(ProjectsViewTest, TilesOfOneRowShareItsHeightWhenAValueWraps) {
    // The grid is passed to each tile as its parent, so the tiles are destroyed with it at the end
    // of the test.
    screens::TileGrid grid;
    grid.addTile(
        screens::detailTile(QStringLiteral("Current focus"), QStringLiteral("Short"), &grid));
    grid.addTile(screens::detailTile(
        QStringLiteral("Next action"),
        QStringLiteral("Write the cutover runbook, walk it through with the on-call team and "
                       "book the maintenance window"),
        &grid));
    // Narrow enough for the long value to wrap, which makes its tile need more height than the
    // short one beside it.
    grid.resize(400, 400); // two columns
    grid.show();
    settle();
    // Direct children only; the labels inside the tiles would otherwise be counted as well.
    const auto tiles = grid.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
    EXPECT_EQ(tiles[0]->height(), tiles[1]->height());
    // The short tile's text stays at its top.
    const auto titleTop = [&](const QWidget* tile) {
        // Maps both labels into the grid's coordinates. If the stretched short tile centred its
        // text, its label would have a larger y than its neighbour's.
        return tile->findChildren<QLabel*>().front()->mapTo(&grid, QPoint()).y();
    };
    EXPECT_EQ(titleTop(tiles[0]), titleTop(tiles[1]));
}

TEST_F(ProjectsViewTest, BothWebButtonsOpenTheProjectPage) {
    openScreen();
    for (const char* label : {"Open in web workspace", "Ask about this project"}) {
        for (QPushButton* button : screen->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(label)) {
                button->click();
            }
        }
    }
    const std::string page = server.baseURL() + "/projects/atlas-migration";
    // Exactly two openings of the same page: a button that is missing, or one that opens the page
    // twice, fails the comparison.
    EXPECT_EQ(pages->opened, (std::vector<std::string>{page, page}));
}

TEST_F(ProjectsViewTest, TheSheetCreatesWithBlankFieldsLeftOutAndSelectsTheNewProject) {
    openScreen();
    auto& sheet = openSheet();
    auto& create = child<QPushButton>(sheet, "createProject");
    EXPECT_FALSE(create.isEnabled());
    // A space and a tab count as no name, so the button stays disabled.
    child<QLineEdit>(sheet, "projectName").setText(" \t ");
    EXPECT_FALSE(create.isEnabled());
    child<QLineEdit>(sheet, "projectName").setText(" Orbit ");
    child<QPlainTextEdit>(sheet, "projectObjective").setPlainText("   ");
    ASSERT_TRUE(create.isEnabled());
    // Becomes null by itself when the sheet is destroyed, so the wait need not touch the sheet.
    // Once the wait succeeds, `sheet` and `create` refer to destroyed objects and must not be
    // used.
    const QPointer<screens::NewProjectSheet> open(&sheet);
    create.click();
    ASSERT_TRUE(processEventsUntil([&] { return open.isNull(); }));

    // The objective of three spaces is left out, but the name keeps its outer spaces. Status and
    // priority were not touched, so these are the sheet's initial choices.
    EXPECT_EQ(lastBody("/api/projects"),
              json::parse(R"({"name":" Orbit ","status":"ACTIVE","priority":"MEDIUM"})"));
    // The three projects listed before and the new one make 4. The list is awaited separately
    // because the sheet's closing does not show that the list has been updated.
    ASSERT_TRUE(processEventsUntil([&] { return screen->projectModel().rowCount() == 4; }));
    const auto& created = screen->projectModel().records().back();
    EXPECT_EQ(state->selectedProjectID(), created.id);
    EXPECT_EQ(detailText("projectTitle").toStdString(), " Orbit ");
}

TEST_F(ProjectsViewTest, AFailedCreateKeepsTheSheetOpenWithItsValues) {
    openScreen();
    server.scriptNext("POST", "/api/projects",
                      ScriptedAnswer::json(409, R"({"error":"A project with that name exists."})"));
    auto& sheet = openSheet();
    child<QLineEdit>(sheet, "projectName").setText("Atlas Migration");
    child<QPlainTextEdit>(sheet, "projectNextAction").setPlainText("Merge them");
    child<QPushButton>(sheet, "createProject").click();
    ASSERT_TRUE(processEventsUntil([&] { return state->errorMessage().has_value(); }));
    settle();
    EXPECT_EQ(*state->errorMessage(), "A project with that name exists.");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(child<QLineEdit>(sheet, "projectName").text().toStdString(), "Atlas Migration");
    EXPECT_EQ(child<QPlainTextEdit>(sheet, "projectNextAction").toPlainText().toStdString(),
              "Merge them");

    // Cancel closes it; the next sheet starts empty.
    child<QPushButton>(sheet, "cancelProject").click();
    settle();
    // A fresh reference, since the cancelled sheet may no longer exist.
    auto& next = openSheet();
    EXPECT_TRUE(child<QLineEdit>(next, "projectName").text().isEmpty());
}

TEST_F(ProjectsViewTest, TheSheetsObjectiveAndNextActionGrowWithTheirText) {
    openScreen();
    auto& sheet = openSheet();
    for (const char* name : {"projectObjective", "projectNextAction"}) {
        auto& field = child<QPlainTextEdit>(sheet, name);
        // Measured while the field is empty, as the base for the growth check.
        const int oneLine = field.height();
        // 204 characters without a line break, so the added height has to come from wrapped lines
        // and not from separate paragraphs.
        field.setPlainText(
            QStringLiteral("Every reconciliation job moves with its schedules. ").repeated(4));
        settle();
        EXPECT_GT(field.height(), 2 * oneLine) << name;
        // All of it shows: nothing to scroll.
        EXPECT_EQ(field.verticalScrollBar()->maximum(), 0) << name;
    }
}

TEST_F(ProjectsViewTest, ALongTitleTakesTwoLinesSmallerThenElided) {
    const std::string name = "Quarterly migration of the accounts receivable reconciliation "
                             "services onto the shared platform for every region we serve";
    // Replaces the server's data before openScreen() loads it. The lambda changes a copy of the
    // usual seed, and only the name of the first project, the one selected when the screen opens.
    server.seed([&] {
        auto seed = options().seed;
        seed.projects.at(0)["name"] = name;
        return seed;
    }());
    openScreen();
    screen->resize(1000, 700);
    settle();
    auto& title = child<QLabel>(*screen, "projectTitle");
    // Uses the font the label ended up with, so the height limit below is two lines at the reduced
    // size, with 2 pixels to spare.
    const QFontMetrics metrics(title.font());
    EXPECT_LT(title.font().pixelSize(), 34);
    // The font shrinks from 34 pixels to no less than 28. This name is still too long for two
    // lines then, so it ends in an ellipsis and the tooltip carries it in full.
    EXPECT_GE(title.font().pixelSize(), 28);
    EXPECT_LE(title.height(), 2 * metrics.lineSpacing() + 2);
    EXPECT_TRUE(title.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(title.toolTip().toStdString(), name);
}

// The width alone decides on wide, from 860 on. The wide extents fit 34% of the width up to 360:
// 860 gives 292.4, 1000 gives 340, and 1400 gives 476, cut to 360. The others fit 38% of the
// height up to 280: 600 gives 228, and 900 gives 342, cut to 280.
TEST_F(ProjectsViewTest, TheArrangementFollowsTheSectionSize) {
    EXPECT_FALSE(ProjectsView::arrangementFor(859.9, 600).wide);
    EXPECT_DOUBLE_EQ(ProjectsView::arrangementFor(859.9, 600).listExtent, 228);
    EXPECT_DOUBLE_EQ(ProjectsView::arrangementFor(500, 900).listExtent, 280);
    EXPECT_TRUE(ProjectsView::arrangementFor(860, 600).wide);
    EXPECT_DOUBLE_EQ(ProjectsView::arrangementFor(860, 600).listExtent, 292.4);
    EXPECT_DOUBLE_EQ(ProjectsView::arrangementFor(1000, 600).listExtent, 340);
    EXPECT_DOUBLE_EQ(ProjectsView::arrangementFor(1400, 600).listExtent, 360);
}

} // namespace
} // namespace qm::testing
