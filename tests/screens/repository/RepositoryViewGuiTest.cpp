// The Repository screen over a real application state: throw-away Git repositories connected
// through the folder chooser, indexed for real, and every control of the screen.

#include "ScreenFixture.hpp"
#include "screens/repository/ConnectionListModel.hpp"
#include "screens/repository/ExclusionsSheet.hpp"
#include "screens/repository/InfoCards.hpp"
#include "screens/repository/RepositoryView.hpp"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace qm::testing {
namespace {

using screens::RepositoryView;

class RepositoryViewTest : public ScreenFixture {
protected:
    std::unique_ptr<RepositoryView> makeView() {
        auto view = std::make_unique<RepositoryView>(*state);
        view->resize(1300, 800);
        view->show();
        return view;
    }

    template <class Widget = QPushButton>
    static Widget* find(const RepositoryView& view, const char* name) {
        return view.detail() ? view.detail()->findChild<Widget*>(QString::fromUtf8(name)) : nullptr;
    }

    // The control, which must be shown.
    template <class Widget = QPushButton>
    static Widget& control(const RepositoryView& view, const char* name) {
        auto* widget = find<Widget>(view, name);
        if (!widget) {
            throw std::runtime_error(std::string("no control ") + name);
        }
        return *widget;
    }

    static std::vector<std::string> menuEntries(const RepositoryView& view) {
        std::vector<std::string> entries;
        for (const auto* action : view.manageMenu()->actions()) {
            entries.push_back(action->text().toStdString());
        }
        return entries;
    }

    static void trigger(const RepositoryView& view, int entry) {
        view.manageMenu()->actions().at(entry)->trigger();
    }

    bool waitUntilIdle() {
        return processEventsUntil(
            [&] { return !state->isIndexing() && !state->isRefreshingRepositoryInformation(); });
    }
};

TEST_F(RepositoryViewTest, WithoutConnectionsShowsTheEmptyStateAndAddsOne) {
    const auto repository = makeRepository("alpha");
    auto view = makeView();
    EXPECT_EQ(view->countLabel().text().toStdString(), "Repositories (0)");
    EXPECT_EQ(view->connectionList().model()->rowCount(), 0);
    ASSERT_EQ(view->detail()->objectName().toStdString(), "emptyState");
    EXPECT_EQ(view->addButton().toolTip().toStdString(), "Add repository");

    chooser->answers.push_back(repository->root());
    control(*view, "emptyAddRepository").click();
    ASSERT_TRUE(processEventsUntil([&] { return state->repositoryConnections().size() == 1; }));
    EXPECT_EQ(chooser->prompts, std::vector<std::string>{"Authorize repository"});
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(view->countLabel().text().toStdString(), "Repositories (1)");
    EXPECT_EQ(view->detail()->objectName().toStdString(), "detailContent");
    const auto& connection = state->repositoryConnections().front();
    EXPECT_EQ(labelText(view->detail(), "connectionName"), connection.localDisplayName);
    EXPECT_TRUE(view->connectionList().selectionModel()->isRowSelected(0, {}));
}

TEST_F(RepositoryViewTest, ShowsTheCheckoutAndAssociationFacts) {
    const auto repository = makeRepository("alpha");
    repository->addRemote("origin", "https://user:s3cret@example.com/acme/alpha.git");
    const auto head = repository->git({"rev-parse", "HEAD"});
    connect(repository->root());
    auto view = makeView();
    // Showing the screen starts a silent refresh, which fills in the Git facts.
    ASSERT_TRUE(waitUntilIdle());
    const auto* detail = view->detail();
    EXPECT_EQ(labelText(detail, "associationPill"), "Local only");
    EXPECT_EQ(labelText(detail, "headerProject"), "Not assigned");
    EXPECT_EQ(labelText(detail, "headerBranch"), "main · Clean");
    EXPECT_EQ(labelText(detail, "value:Commit"), head.substr(0, 12));
    EXPECT_EQ(labelText(detail, "value:Git remote"), "https://example.com/acme/alpha.git");
    EXPECT_EQ(labelText(detail, "value:Organization"), "Organization unavailable");
    EXPECT_EQ(labelText(detail, "value:Backend repository"), "Not assigned");
    EXPECT_EQ(labelText(detail, "value:State"), "Not assigned");
    EXPECT_EQ(detail->findChild<QGroupBox*>(QStringLiteral("localIndex")), nullptr);
    EXPECT_EQ(detail->findChild<QGroupBox*>(QStringLiteral("repairBanner")), nullptr);
    EXPECT_EQ(menuEntries(*view),
              (std::vector<std::string>{"Link repository to project", "Reselect local folder…",
                                        "Discard local index state", "Remove local connection"}));
    // The values can be selected; the labels cannot.
    const auto* value = detail->findChild<screens::ValueText*>(QStringLiteral("value:Commit"));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_FALSE(value->acceptRichText());
}

TEST_F(RepositoryViewTest, NarrowColumnsStackTheCardsWithThreeRowsEach) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    processEventsFor(50);
    auto* cards = view->detail()->findChild<screens::FitChoosingCards*>();
    ASSERT_NE(cards, nullptr);
    EXPECT_TRUE(cards->showsWide());
    view->resize(560, 800);
    processEventsFor(50);
    EXPECT_FALSE(cards->showsWide());
    const auto* narrow = cards->findChild<QWidget*>(QStringLiteral("narrowCards"));
    EXPECT_EQ(labelText(narrow, "value:Commit"), "<none>");
    EXPECT_EQ(labelText(narrow, "value:State"), "<none>");
    EXPECT_NE(labelText(narrow, "value:Branch"), "<none>");
    view->resize(1300, 800);
    processEventsFor(50);
    EXPECT_TRUE(cards->showsWide());
}

TEST_F(RepositoryViewTest, IndexingShowsTheRunThenTheLastIndexAndItsExclusions) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());

    control(*view, "startIndexing").click();
    EXPECT_TRUE(state->isIndexing());
    EXPECT_EQ(find(*view, "startIndexing"), nullptr);
    ASSERT_NE(view->detail()->findChild<QGroupBox*>(QStringLiteral("indexingGroup")), nullptr);
    EXPECT_EQ(labelText(view->detail(), "indexingProgress"), state->repositoryProgress());
    // The rows show the status stored in the connection, not the run's: selecting a row does
    // not change its text.
    const auto selectedRow = view->connectionList().model()->index(0, 0);
    const auto rowText = [&] {
        return selectedRow.data(screens::ConnectionListModel::subtitleRole)
            .toString()
            .toStdString();
    };
    EXPECT_NE(state->repositoryStatus(), index::RepositoryIndexStatus::ready);
    EXPECT_EQ(rowText(), "Not assigned · Ready");
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_TRUE(state->lastSuccessfulRepositorySummary().has_value());
    const auto& summary = *state->lastSuccessfulRepositorySummary();
    const auto* detail = view->detail();
    ASSERT_NE(detail->findChild<QGroupBox*>(QStringLiteral("localIndex")), nullptr);
    EXPECT_EQ(labelText(detail, "metric:Files"), std::to_string(summary.files));
    EXPECT_EQ(labelText(detail, "metric:Symbols"), std::to_string(summary.symbols));
    EXPECT_EQ(labelText(detail, "metric:Edges"), std::to_string(summary.edges));
    EXPECT_EQ(labelText(detail, "metric:Excluded"), std::to_string(summary.exclusions));
    EXPECT_EQ(labelText(detail, "lastCompleted").rfind("Last completed ", 0), 0u);
    ASSERT_NE(find(*view, "startIndexing"), nullptr);
    EXPECT_EQ(state->repositoryStatus(), index::RepositoryIndexStatus::current);
    EXPECT_EQ(rowText(), "Not assigned · Ready");

    control(*view, "viewExclusions").click();
    ASSERT_TRUE(view->showingExclusions());
    auto* sheet = view->exclusionsSheet();
    const auto& excluded = state->repositorySnapshot()->excluded;
    ASSERT_FALSE(excluded.empty());
    EXPECT_EQ(sheet->windowTitle().toStdString(),
              "Excluded files (" + std::to_string(excluded.size()) + ")");
    const auto* model = sheet->list().model();
    ASSERT_EQ(model->rowCount(), static_cast<int>(excluded.size()));
    for (int row = 0; row < model->rowCount(); ++row) {
        EXPECT_EQ(model->index(row, 0).data().toString().toStdString(),
                  excluded[static_cast<std::size_t>(row)].relativePath);
    }
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !view->showingExclusions(); }));
}

// The progress line of a run is shown once, in its indexing group; no text of a run or of
// another connection's grant stays under a connection once the run has ended.
TEST_F(RepositoryViewTest, ProgressTextsShowOnlyInTheRunningIndexingGroup) {
    const auto alpha = makeRepository("alpha");
    const auto beta = makeRepository("beta");
    const auto alphaID = connect(alpha->root());
    const auto betaID = connect(beta->root());
    state->selectRepository(alphaID);
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    const auto labelsReading = [&](const std::string& wanted) {
        int count = 0;
        for (const auto* label : view->detail()->findChildren<QLabel*>()) {
            count += label->text().toStdString() == wanted ? 1 : 0;
        }
        return count;
    };

    control(*view, "startIndexing").click();
    ASSERT_TRUE(state->isIndexing());
    EXPECT_EQ(labelsReading(state->repositoryProgress()), 1);
    ASSERT_TRUE(waitUntilIdle());
    const auto completed = state->repositoryProgress();
    EXPECT_EQ(labelsReading(completed), 0);

    state->selectRepository(betaID);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(labelsReading(completed), 0);
    for (const auto* label : view->detail()->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("Authorized ")))
            << label->text().toStdString();
    }
}

TEST_F(RepositoryViewTest, WithoutASnapshotTheExclusionsSheetIsEmpty) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    control(*view, "viewExclusions").click();
    ASSERT_TRUE(view->showingExclusions());
    EXPECT_EQ(view->exclusionsSheet()->windowTitle().toStdString(), "Excluded files (0)");
    EXPECT_EQ(view->exclusionsSheet()->list().model()->rowCount(), 0);
    view->exclusionsSheet()->doneButton().click();
    ASSERT_TRUE(processEventsUntil([&] { return !view->showingExclusions(); }));
}

TEST_F(RepositoryViewTest, CancelStopsALongRun) {
    const auto repository = std::make_unique<GitFixture>();
    for (int file = 0; file < 3000; ++file) {
        repository->write("src/module" + std::to_string(file) + ".ts",
                          "export function run" + std::to_string(file) + "() { return " +
                              std::to_string(file) + "; }\n");
    }
    repository->commitAll("many files");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());

    // Cancel without a run does nothing.
    const auto before = state->repositoryProgress();
    view->cancelIndexing();
    EXPECT_EQ(state->repositoryProgress(), before);

    control(*view, "startIndexing").click();
    ASSERT_TRUE(state->isIndexing());
    control(*view, "cancelIndexing").click();
    EXPECT_EQ(labelText(view->detail(), "indexingProgress"), "Cancelling indexing…");
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(state->repositoryProgress(), "Indexing cancelled. No local baseline was saved.");
    EXPECT_FALSE(state->lastSuccessfulRepositorySummary().has_value());
    EXPECT_NE(find(*view, "startIndexing"), nullptr);
}

TEST_F(RepositoryViewTest, ManageEntriesCallTheirOperations) {
    const auto alpha = makeRepository("alpha");
    const auto beta = makeRepository("beta");
    const auto alphaID = connect(alpha->root());
    const auto betaID = connect(beta->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    index();

    trigger(*view, 2); // Discard local index state
    EXPECT_EQ(state->repositoryProgress(),
              "Local index state discarded. The next index is a full reindex.");
    EXPECT_NE(view->detail()->findChild<QGroupBox*>(QStringLiteral("localIndex")), nullptr);

    trigger(*view, 1); // Reselect local folder…, chosen nothing
    EXPECT_EQ(chooser->prompts.back(), "Select repository folder");

    trigger(*view, 0); // Link repository to project
    ASSERT_TRUE(view->showingAssignment());
    view->linkSheet()->reject();
    ASSERT_TRUE(processEventsUntil([&] { return !view->showingAssignment(); }));

    trigger(*view, 3); // Remove local connection: the first remaining one is selected
    EXPECT_EQ(state->repositoryProgress(),
              "Local connection removed. The backend repository was not changed.");
    ASSERT_EQ(state->repositoryConnections().size(), 1u);
    EXPECT_EQ(state->selectedRepositoryID(), alphaID);
    EXPECT_EQ(view->countLabel().text().toStdString(), "Repositories (1)");
    processEventsFor(20);
    trigger(*view, 3);
    EXPECT_TRUE(state->repositoryConnections().empty());
    EXPECT_EQ(view->detail()->objectName().toStdString(), "emptyState");
    (void)betaID;
}

TEST_F(RepositoryViewTest, LinkingThroughTheSheetRedrawsTheAssociation) {
    signIn();
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    trigger(*view, 0); // Link repository to project
    auto* sheet = view->linkSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(processEventsUntil(
        [&] { return sheet->loadState() != screens::RepositoryLinkSheet::LoadState::loading; }));
    sheet->chooseRepository("repo_billing");
    sheet->linkButton().click();
    ASSERT_TRUE(processEventsUntil([&] { return !view->showingAssignment(); }));

    const auto* detail = view->detail();
    EXPECT_EQ(labelText(detail, "associationPill"), "Associated");
    EXPECT_EQ(labelText(detail, "headerProject"), "Atlas Migration");
    EXPECT_EQ(labelText(detail, "value:Organization"), "Current organization");
    EXPECT_EQ(labelText(detail, "value:Backend repository"), "billing-services");
    EXPECT_EQ(labelText(detail, "value:State"), "Associated");
    EXPECT_EQ(menuEntries(*view).front(), "Change project association");
    const auto row = view->connectionList().model()->index(0, 0);
    EXPECT_EQ(row.data(screens::ConnectionListModel::subtitleRole).toString().toStdString(),
              "Atlas Migration · Ready");
}

TEST_F(RepositoryViewTest, TheListSelectsAndIgnoresAClearedSelection) {
    const auto alpha = makeRepository("alpha");
    const auto beta = makeRepository("beta");
    const auto alphaID = connect(alpha->root());
    const auto betaID = connect(beta->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    auto& list = view->connectionList();
    EXPECT_TRUE(list.selectionModel()->isRowSelected(1, {}));

    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(state->selectedRepositoryID(), alphaID);
    // Every change of the selection starts a silent refresh.
    EXPECT_TRUE(state->isRefreshingRepositoryInformation());
    EXPECT_FALSE(control<QToolButton>(*view, "refreshRepository").isEnabled());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(control<QToolButton>(*view, "refreshRepository").isEnabled());

    list.selectionModel()->clearSelection();
    EXPECT_EQ(state->selectedRepositoryID(), alphaID);
    EXPECT_TRUE(list.selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(state->isRefreshingRepositoryInformation());
    EXPECT_EQ(view->detail()->objectName().toStdString(), "detailContent");
    (void)betaID;
}

TEST_F(RepositoryViewTest, TheUserRefreshReportsItsOutcome) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    control<QToolButton>(*view, "refreshRepository").click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(state->statusMessage(),
              "Repository information refreshed. No Git remote is configured.");
    EXPECT_TRUE(control<QToolButton>(*view, "refreshRepository").isEnabled());
}

TEST_F(RepositoryViewTest, ALostFolderShowsTheRepairBanner) {
    const auto repository = makeRepository("alpha");
    const auto replacement = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    std::filesystem::remove_all(repository->root());
    control(*view, "startIndexing").click();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(state->repositoryAuthorizationNeedsRepair());
    state->setErrorMessage(std::nullopt);
    auto* banner = view->detail()->findChild<QGroupBox*>(QStringLiteral("repairBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->title().toStdString(), "Folder access needs repair");

    chooser->answers.push_back(replacement->root());
    control(*view, "selectLocalFolder").click();
    ASSERT_TRUE(processEventsUntil([&] { return !state->repositoryAuthorizationNeedsRepair(); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(view->detail()->findChild<QGroupBox*>(QStringLiteral("repairBanner")), nullptr);
}

TEST_F(RepositoryViewTest, ARefreshUpdatesTheDetailAndKeepsTheOpenMenuAndSelections) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    ASSERT_TRUE(waitUntilIdle());
    QMenu* const opened = view->manageMenu();
    ASSERT_NE(opened, nullptr);
    const QPointer<QMenu> menu = opened;
    opened->popup(view->mapToGlobal(QPoint(200, 100)));
    ASSERT_TRUE(processEventsUntil([&] { return opened->isVisible(); }));
    auto* value = find<screens::ValueText>(*view, "value:Local folder");
    ASSERT_NE(value, nullptr);
    value->selectAll();

    // A new commit changes the checkout facts that the refresh reads.
    repository->write("NOTES.md", "more\n");
    const auto head = repository->commitAll("second");
    state->refreshRepositoryInformation(app::AppState::RepositoryRefreshPresentation::silent);
    ASSERT_TRUE(waitUntilIdle());
    processEventsFor(50);
    EXPECT_EQ(labelText(view->detail(), "value:Commit"), head.substr(0, 12));
    ASSERT_FALSE(menu.isNull()) << "the menu went with a rebuilt detail";
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(view->manageMenu(), opened);
    EXPECT_EQ(find<screens::ValueText>(*view, "value:Local folder"), value);
    EXPECT_TRUE(value->textCursor().hasSelection());
    opened->close();
}

TEST_F(RepositoryViewTest, IndexDiagnosticsAsksTheWindowForItsSection) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    QSignalSpy requested(view.get(), &RepositoryView::indexDiagnosticsRequested);
    control(*view, "indexDiagnostics").click();
    EXPECT_EQ(requested.count(), 1);
    ASSERT_TRUE(waitUntilIdle());
}

} // namespace
} // namespace qm::testing
