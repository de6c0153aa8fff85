// The Index Diagnostics screen over a real application state: a repository indexed for real,
// snapshots stored as the connection's diagnostics to show particular records, the file filter,
// the file panel and the self-check alert.

#include "ScreenFixture.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"

#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>

#include <regex>
#include <tuple>

namespace qm::testing {
namespace {

using index::RepositoryFileStatus;
using screens::IndexDiagnosticsView;

// Makes a record whose id is "qm_" and 32 copies of the first character of idDigit: "1" gives
// "qm_111…". idDigit must not be empty, and two records in one snapshot need different digits, or
// their ids clash. Language and content hash are the same for all of them.
index::RepositoryFile file(const std::string& idDigit, const std::string& path,
                           RepositoryFileStatus status) {
    index::RepositoryFile record;
    record.id = "qm_" + std::string(32, idDigit.front());
    record.relativePath = path;
    record.language = "typescript";
    record.contentHash = std::string(64, 'a');
    record.status = status;
    return record;
}

// Reads the rows of the list with the given object name. A missing panel or list gives "<no
// list>", so a test that expects an empty vector also proves that the list is there.
std::vector<std::string> rows(const QWidget* panel, const char* list) {
    std::vector<std::string> shown;
    const auto* view = panel ? panel->findChild<QListView*>(QString::fromUtf8(list)) : nullptr;
    if (!view) {
        return {"<no list>"};
    }
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        shown.push_back(view->model()->index(row, 0).data().toString().toStdString());
    }
    return shown;
}

// Adds helpers that read the screen through its list models and object names, so the tests depend
// on those names and not on the layout.
class IndexDiagnosticsViewTest : public ScreenFixture {
protected:
    // The view is built on the state the fixture holds at that moment. A test that replaces the
    // state has to do so before calling this.
    std::unique_ptr<IndexDiagnosticsView> makeView() {
        auto view = std::make_unique<IndexDiagnosticsView>(*state);
        view->resize(1200, 800);
        view->show();
        return view;
    }

    // Reads the model behind the list, so the result holds the rows left by the current search, in
    // their shown order.
    static std::vector<std::string> listedPaths(const IndexDiagnosticsView& view) {
        std::vector<std::string> paths;
        const auto* model = view.fileList().model();
        for (int row = 0; row < model->rowCount(); ++row) {
            paths.push_back(model->index(row, 0).data().toString().toStdString());
        }
        return paths;
    }

    static std::string metric(const IndexDiagnosticsView& view, const char* label) {
        const auto* card = view.overview()->findChild<QWidget*>(QStringLiteral("metric:") +
                                                                QString::fromUtf8(label));
        const auto labels = card ? card->findChildren<QLabel*>() : QList<QLabel*>{};
        return labels.isEmpty() ? "<none>" : labels.front()->text().toStdString();
    }

    // A connection holding a snapshot with one file of each status and edges of each kind.
    void holdMixedSnapshot(std::optional<std::string> headCommit) {
        const auto repository = makeRepository("alpha");
        connect(repository->root());
        index::RepositoryIndexSnapshot snapshot;
        // One file per status makes the counts tell them apart: changed and added give "Changed"
        // 2, present gives "Reused" 1, and the deleted file still counts towards "Files" 4.
        snapshot.files = {file("1", "src/present.ts", RepositoryFileStatus::present),
                          file("2", "src/changed.ts", RepositoryFileStatus::changed),
                          file("3", "src/Added.ts", RepositoryFileStatus::added),
                          file("4", "src/deleted.ts", RepositoryFileStatus::deleted)};
        // A reference into the vector, valid because no file is added after this point.
        const auto& changed = snapshot.files[1].id;
        // Two symbols belong to the changed file and the third to another one, so the file panel
        // must filter by owner. The name with tags must appear literally in the list.
        for (const auto& [id, name, owner] :
             {std::tuple{"s1", "first", changed}, std::tuple{"s2", "<b>bold</b>", changed},
              std::tuple{"s3", "elsewhere", snapshot.files[0].id}}) {
            index::RepositorySymbol symbol;
            symbol.id = id;
            symbol.name = name;
            symbol.fileLocalID = owner;
            symbol.kind = index::RepositorySymbolKind::class_;
            snapshot.symbols.push_back(symbol);
        }
        // One edge has both a target id and an unresolved text, the other has neither. The panel
        // must prefer the id for the first and say "unresolved" for the second. Neither sets a
        // kind, so both rows show the default one.
        index::RepositoryEdge both;
        both.id = "e1";
        both.sourceFileID = changed;
        both.targetLocalID = snapshot.files[0].id;
        both.unresolvedTarget = "./present";
        index::RepositoryEdge neither;
        neither.id = "e2";
        neither.sourceFileID = changed;
        snapshot.edges = {both, neither};
        index::RepositoryParseError error;
        error.fileLocalID = changed;
        error.stage = "PARSING";
        error.category = "syntax";
        error.message = "Unexpected token";
        snapshot.errors = {error};
        snapshot.excluded = {{".env", "secret_file"}};
        snapshot.git.headCommit = std::move(headCommit);
        holdSnapshot(snapshot);
    }
};

TEST_F(IndexDiagnosticsViewTest, WithoutASelectionOrSnapshotShowsTheFixedTexts) {
    auto view = makeView();
    EXPECT_EQ(view->heading().text().toStdString(), "No selected repository");
    ASSERT_NE(view->overview(), nullptr);
    EXPECT_EQ(view->overview()->objectName().toStdString(), "noDiagnostics");
    EXPECT_EQ(view->fileList().model()->rowCount(), 0);
    EXPECT_EQ(view->filePanel(), nullptr);
    EXPECT_EQ(view->searchField().placeholderText().toStdString(), "Search safe relative paths");

    // The self-check can be started without a snapshot. It then gives a warning, not a failure,
    // and still counts as a result until the alert is dismissed.
    view->selfCheckAction().trigger();
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->text().toStdString(), "WARNING");
    EXPECT_EQ(view->alert()->informativeText().toStdString(),
              "No in-memory index snapshot is available. Run a local index first.");
    ASSERT_TRUE(view->check().has_value());
    // Closing the alert also drops the stored result, so the alert and check() go together.
    view->alert()->buttons().front()->click();
    EXPECT_FALSE(view->check().has_value());
}

TEST_F(IndexDiagnosticsViewTest, ARealIndexShowsItsCountsFilesAndAPassingSelfCheck) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    index();
    auto view = makeView();
    // Used only for the checks before the second run below, since that run replaces the snapshot.
    const auto& snapshot = *state->repositorySnapshot();
    EXPECT_EQ(view->heading().text().toStdString(), state->repositoryAuthorization()->displayPath);
    EXPECT_EQ(metric(*view, "Files"), std::to_string(snapshot.files.size()));
    EXPECT_EQ(metric(*view, "Symbols"), std::to_string(snapshot.symbols.size()));
    EXPECT_EQ(metric(*view, "Edges"), std::to_string(snapshot.edges.size()));
    EXPECT_EQ(metric(*view, "Exclusions"), std::to_string(snapshot.excluded.size()));
    // The card shows at most 12 characters of the commit; a shorter value such as "abc" appears
    // whole in a later test.
    EXPECT_EQ(metric(*view, "Revision"), snapshot.git.headCommit->substr(0, 12));
    EXPECT_EQ(listedPaths(*view).size(), snapshot.files.size());

    // The stage rows are ordered by name and read "NAME: 0.00s".
    const auto stages = view->overview()->findChild<QWidget*>(QStringLiteral("stageDurations"));
    ASSERT_NE(stages, nullptr);
    std::vector<std::string> stageRows;
    // The panel's heading is a label too, so the rows are picked by the "stage:" prefix of their
    // object names.
    for (const auto* label : stages->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QStringLiteral("stage:"))) {
            stageRows.push_back(label->text().toStdString());
        }
    }
    ASSERT_EQ(stageRows.size(), state->repositoryStageDurations().size());
    // Comparing whole rows gives the order of the names, because the colon after a name sorts
    // before the capitals and the underscore that names consist of.
    EXPECT_TRUE(std::is_sorted(stageRows.begin(), stageRows.end()));
    for (const auto& row : stageRows) {
        EXPECT_TRUE(std::regex_match(row, std::regex("[A-Z_]+: [0-9]+\\.[0-9]{2}s"))) << row;
    }

    // The upper-case query must find a lower-case path, so the search ignores case.
    view->setQuery(QStringLiteral("HELPER"));
    EXPECT_EQ(listedPaths(*view), std::vector<std::string>{"src/helper.ts"});
    // Selects through the list's selection model, the way a click would, rather than calling
    // chooseFile, so the link from list to panel is tested as well.
    view->fileList().selectionModel()->select(view->fileList().model()->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect);
    ASSERT_NE(view->filePanel(), nullptr);
    EXPECT_EQ(labelText(view->filePanel(), "filePath"), "src/helper.ts");
    EXPECT_EQ(rows(view->filePanel(), "symbols"), std::vector<std::string>{"FUNCTION · helper"});
    EXPECT_EQ(labelText(view->filePanel(), "fact:Parser"), "quillmere-native-parser/1.0.0");

    // Another run replaces the snapshot; the chosen file stays chosen.
    index(true);
    // The choice is kept as a file id and not as a row, so it can outlive the rebuilt list.
    ASSERT_TRUE(view->selectedFileID().has_value());
    ASSERT_NE(view->filePanel(), nullptr);
    EXPECT_EQ(labelText(view->filePanel(), "filePath"), "src/helper.ts");
    // Clearing the list's selection clears the choice.
    view->fileList().selectionModel()->clearSelection();
    EXPECT_FALSE(view->selectedFileID().has_value());
    EXPECT_EQ(view->filePanel(), nullptr);

    view->selfCheckAction().trigger();
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->text().toStdString(), "PASS");
    EXPECT_EQ(view->alert()->informativeText().toStdString(),
              "Manifest, identifiers, paths, hashes, symbols and edges are internally consistent.");
    // The alert is wide enough for its sentence to read on a line or two, not one word a line.
    const QMessageBox& alert = *view->alert();
    // Sizes mean little before the alert is on screen. The test waits for that and then lets the
    // layout settle before it measures.
    ASSERT_TRUE(processEventsUntil([&] { return alert.isVisible(); }));
    processEventsFor(20);
    // This is the object name Qt itself gives the informative text's label inside a message box.
    const auto* sentence = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_GE(alert.width(), 400);
    // The sentence set on one line may be at most twice as wide as its label: with a label of 300
    // px, up to 600 px. A squeezed label would fail this.
    EXPECT_LE(sentence->fontMetrics().horizontalAdvance(sentence->text()), 2 * sentence->width())
        << "a " << sentence->width() << " px line";
}

TEST_F(IndexDiagnosticsViewTest, CountsAndTheFilePanelFollowTheRecords) {
    holdMixedSnapshot("abc");
    auto view = makeView();
    EXPECT_EQ(metric(*view, "Revision"), "abc");
    EXPECT_EQ(metric(*view, "Files"), "4");
    EXPECT_EQ(metric(*view, "Changed"), "2");
    EXPECT_EQ(metric(*view, "Reused"), "1");
    EXPECT_EQ(metric(*view, "Symbols"), "3");
    EXPECT_EQ(metric(*view, "Edges"), "2");
    EXPECT_EQ(metric(*view, "Parse errors"), "1");
    EXPECT_EQ(metric(*view, "Exclusions"), "1");
    // Every record in stored order, the deleted one included.
    EXPECT_EQ(listedPaths(*view), (std::vector<std::string>{"src/present.ts", "src/changed.ts",
                                                            "src/Added.ts", "src/deleted.ts"}));

    const auto& changed = state->repositorySnapshot()->files[1];
    view->chooseFile(QString::fromStdString(changed.id));
    const auto* panel = view->filePanel();
    ASSERT_NE(panel, nullptr);
    // A changed file was read again in the latest run and so says "Parsed". The checks further
    // down expect the same for a deleted file and "Reused" for a present one.
    EXPECT_EQ(labelText(panel, "fact:Latest run"), "Parsed");
    EXPECT_EQ(labelText(panel, "fact:Content hash"), changed.contentHash);
    // The symbol named "elsewhere" belongs to the other file and must not appear here.
    EXPECT_EQ(rows(panel, "symbols"),
              (std::vector<std::string>{"CLASS · first", "CLASS · <b>bold</b>"}));
    EXPECT_EQ(
        rows(panel, "dependencies"),
        (std::vector<std::string>{"FILE_IMPORTS_FILE → " + state->repositorySnapshot()->files[0].id,
                                  "FILE_IMPORTS_FILE → unresolved"}));
    EXPECT_EQ(rows(panel, "warnings"), std::vector<std::string>{"syntax: Unexpected token"});

    // A search that hides the chosen file leaves it in the panel.
    view->setQuery(QStringLiteral("added"));
    EXPECT_EQ(listedPaths(*view), std::vector<std::string>{"src/Added.ts"});
    ASSERT_NE(view->filePanel(), nullptr);
    EXPECT_EQ(labelText(view->filePanel(), "filePath"), "src/changed.ts");

    view->chooseFile(QString::fromStdString(state->repositorySnapshot()->files[3].id));
    EXPECT_EQ(labelText(view->filePanel(), "fact:Latest run"), "Parsed");
    // An empty vector and not "<no list>": the panel keeps its list even for a file without
    // symbols.
    EXPECT_EQ(rows(view->filePanel(), "symbols"), std::vector<std::string>{});
    view->chooseFile(QString::fromStdString(state->repositorySnapshot()->files[0].id));
    EXPECT_EQ(labelText(view->filePanel(), "fact:Latest run"), "Reused");
}

TEST_F(IndexDiagnosticsViewTest, WithoutAHeadCommitTheRevisionIsADash) {
    holdMixedSnapshot(std::nullopt);
    auto view = makeView();
    EXPECT_EQ(metric(*view, "Revision"), "—");
    // No run yet: the stage panel holds its heading alone.
    const auto* stages = view->overview()->findChild<QWidget*>(QStringLiteral("stageDurations"));
    ASSERT_NE(stages, nullptr);
    // With no stage rows, the only label left is the heading. An extra label in this panel would
    // break this count and the one in the next test.
    EXPECT_EQ(stages->findChildren<QLabel*>().size(), 1);
}

TEST_F(IndexDiagnosticsViewTest, AShownScreenFollowsARun) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    auto view = makeView();
    EXPECT_EQ(view->overview()->objectName().toStdString(), "noDiagnostics");
    // The run starts after the view was made and shown, so the view has to pick up the change by
    // itself. Processing events afterwards lets queued updates arrive.
    index();
    processEventsFor(20);
    ASSERT_EQ(view->overview()->objectName().toStdString(), "overview");
    EXPECT_EQ(metric(*view, "Files"), std::to_string(state->repositorySnapshot()->files.size()));
    const auto* stages = view->overview()->findChild<QWidget*>(QStringLiteral("stageDurations"));
    ASSERT_NE(stages, nullptr);
    // One label per stage and one for the heading.
    EXPECT_EQ(stages->findChildren<QLabel*>().size(),
              static_cast<qsizetype>(state->repositoryStageDurations().size()) + 1);
}

TEST_F(IndexDiagnosticsViewTest, AnotherSelectionHidesTheChosenFileWithoutForgettingIt) {
    const auto alpha = makeRepository("alpha");
    const auto beta = makeRepository("beta");
    const auto alphaID = connect(alpha->root());
    index();
    // Connecting beta also selects it. Beta was never indexed, so the view opens without
    // diagnostics although alpha has some.
    const auto betaID = connect(beta->root());
    auto view = makeView();
    EXPECT_EQ(view->overview()->objectName().toStdString(), "noDiagnostics");
    state->selectRepository(alphaID);
    EXPECT_EQ(view->overview()->objectName().toStdString(), "overview");
    EXPECT_EQ(view->heading().text().toStdString(), state->repositoryAuthorization()->displayPath);
    view->chooseFile(QString::fromStdString(state->repositorySnapshot()->files.front().id));
    ASSERT_NE(view->filePanel(), nullptr);

    // Beta has no record with the chosen id, so the panel goes away while the id is kept.
    // Returning to alpha brings the panel back without a new choice.
    state->selectRepository(betaID);
    EXPECT_EQ(view->filePanel(), nullptr);
    EXPECT_TRUE(view->selectedFileID().has_value());
    state->selectRepository(alphaID);
    EXPECT_NE(view->filePanel(), nullptr);

    // Escape dismisses the alert like "Done".
    view->runSelfCheck();
    ASSERT_NE(view->alert(), nullptr);
    QTest::keyClick(view->alert(), Qt::Key_Escape);
    EXPECT_FALSE(view->check().has_value());
    // Lets a refresh of the repository information come to an end before the fixture is taken
    // down. The result is not checked, so a timeout here does not fail the test.
    processEventsUntil([&] { return !state->isRefreshingRepositoryInformation(); });
}

TEST_F(IndexDiagnosticsViewTest, ABrokenSnapshotFailsTheSelfCheckLineByLineAsPlainText) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    index();
    // A copy, so the state keeps its own snapshot until the damaged one is stored below.
    auto broken = *state->repositorySnapshot();
    // Breaks two separate rules, an absolute path and a symbol whose file does not exist, so that
    // the self-check has at least two lines to show. The tags in the path also test the plain-text
    // display.
    broken.files.front().relativePath = "/etc/<b>passwd</b>";
    broken.symbols.front().fileLocalID = "qm_" + std::string(32, '0');
    holdSnapshot(broken);
    auto view = makeView();

    view->selfCheckAction().trigger();
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_EQ(view->alert()->text().toStdString(), "FAIL");
    // The expected lines come from the state's own self-check. The test thus pins how they are
    // joined and shown, not how they are worded.
    const auto expected = state->runIndexSelfCheck();
    ASSERT_GE(expected.diagnostics.size(), 2u);
    std::string joined;
    for (const auto& line : expected.diagnostics) {
        // The break goes in front of a line once something is already there, so the joined text
        // has none at either end.
        joined += (joined.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(view->alert()->informativeText().toStdString(), joined);
    // By default a Qt label guesses its format and could render the tags in the path as bold text.
    // Labels without text are passed over, since they show nothing.
    for (const auto* label : view->alert()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    // Dismissing clears the result; pressing again shows a fresh one.
    view->alert()->buttons().front()->click();
    EXPECT_FALSE(view->check().has_value());
    view->selfCheckAction().trigger();
    EXPECT_TRUE(view->check().has_value());
    EXPECT_EQ(view->alert()->text().toStdString(), "FAIL");
}

// Right after launch the stored snapshot is still being read: the screen and the self-check
// say "Loading…" and wait for it instead of reporting that there is none.
TEST_F(IndexDiagnosticsViewTest, RightAfterLaunchBothWaitForTheStoredSnapshot) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    // The run leaves a stored snapshot behind, which the new state below will find.
    index();
    app::AppStateServices services;
    // The same settings file as before, so the new state knows the connected repository, as after
    // a restart.
    services.settings = std::make_shared<app::Settings>(
        QString::fromStdString((folder.path() / "config" / "settings.ini").string()));
    services.folderChooser = chooser;
    // The new state is built completely before the assignment destroys the old one. No view exists
    // yet that could still refer to the old state.
    state = std::make_unique<app::AppState>(std::move(services));
    // The precondition for the rest: reading has begun but is not finished. The test processes no
    // events itself until the "Loading…" checks are done.
    ASSERT_TRUE(state->isReadingStoredRepositorySnapshot());

    auto view = makeView();
    EXPECT_EQ(labelText(view.get(), "loadingDiagnostics"), "Loading…");
    // Asking for the self-check this early opens the alert at once but gives no result yet.
    view->runSelfCheck();
    ASSERT_NE(view->alert(), nullptr);
    EXPECT_FALSE(view->check().has_value());
    EXPECT_EQ(view->alert()->text().toStdString(), "Self-check");
    EXPECT_EQ(view->alert()->informativeText().toStdString(), "Loading…");

    // Nothing is pressed again: once the snapshot has been read, the waiting self-check runs and
    // the open alert changes from "Loading…" to its outcome.
    ASSERT_TRUE(processEventsUntil([&] { return view->check().has_value(); }));
    EXPECT_EQ(view->check()->status, index::IndexSelfCheckStatus::pass);
    EXPECT_EQ(view->alert()->text().toStdString(), "PASS");
    EXPECT_EQ(view->overview()->objectName().toStdString(), "overview");
}

} // namespace
} // namespace qm::testing
