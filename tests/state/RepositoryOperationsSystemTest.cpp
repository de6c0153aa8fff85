// Connections, folder grants, metadata refreshes and index runs over real throw-away Git
// repositories, the real worker and the real index store in a private data folder.

#include "StateFixture.hpp"
#include "platform/files/Files.hpp"
#include "platform/json/Json.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"
#include "state/ConnectionGrant.hpp"
#include "support/git/GitFixture.hpp"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace qm::testing {
namespace {

using app::AppState;
using index::RepositoryIndexStatus;
using Presentation = AppState::RepositoryRefreshPresentation;

constexpr const char* lostAccess =
    "Quillmere Companion could not restore access to this local folder.";
constexpr const char* completed = "Local graph complete. Backend repository registration is "
                                  "pending the final Repository Index Protocol v1 schema.";

// A checkout with a little source to index.
std::unique_ptr<GitFixture> makeRepository(const std::string& name) {
    auto repository = std::make_unique<GitFixture>();
    repository->write("src/" + name + ".ts", "export function " + name + "() { return 1; }\n");
    repository->write("README.md", "# " + name + "\n");
    repository->commitAll("first");
    return repository;
}

// The same folder at the same path, but a new one on disk: its bookmark goes stale.
void recreateInPlace(const std::filesystem::path& root) {
    const auto copy = root.parent_path() / (root.filename().string() + ".copy");
    std::filesystem::copy(root, copy, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(root);
    std::filesystem::rename(copy, root);
}

class RepositoryOperationsTest : public StateFixture {
protected:
    RepositoryOperationsTest() { state = makeState(); }

    // Connects the folder through the chooser; returns the new connection's id.
    std::string connect(const std::filesystem::path& root) {
        chooser->answers.push_back(root);
        QCoro::waitFor(state->chooseRepository());
        EXPECT_FALSE(state->errorMessage().has_value()) << *state->errorMessage();
        return state->selectedRepositoryID().value_or("");
    }

    const index::LocalRepositoryConnection& connection(const std::string& id) const {
        const auto& list = state->repositoryConnections();
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
        EXPECT_NE(found, list.end());
        return *found;
    }

    void index(bool forceFull = false) { QCoro::waitFor(state->indexRepository(forceFull)); }

    std::unique_ptr<AppState> state;
};

TEST_F(RepositoryOperationsTest, ChoosingAFolderConnectsAndSelectsIt) {
    const auto repository = makeRepository("alpha");
    const auto id = connect(repository->root());

    ASSERT_EQ(state->repositoryConnections().size(), 1u);
    EXPECT_EQ(chooser->prompts, std::vector<std::string>{"Authorize repository"});
    EXPECT_EQ(state->repositoryConnections(), store().connections());
    const auto& added = connection(id);
    EXPECT_EQ(added.indexingStatus, RepositoryIndexStatus::ready);
    EXPECT_FALSE(added.projectId.has_value());
    EXPECT_EQ(state->repositoryProgress(), "Authorized " + added.safeLocalDisplayPath +
                                               ". Assign it to a Quillmere project when ready.");
    EXPECT_EQ(state->repositoryAuthorization()->id, id);
    EXPECT_EQ(settings->text(app::Settings::selectedRepositoryIDKey)->toStdString(), id);
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::ready);
}

// Choosing a connected folder again renews that connection's grant: no twin with its id.
TEST_F(RepositoryOperationsTest, ChoosingAConnectedFolderAgainKeepsOneEntry) {
    const auto first = makeRepository("alpha");
    const auto second = makeRepository("beta");
    const auto id = connect(first->root());
    connect(second->root());
    recreateInPlace(first->root());
    const auto again = connect(first->root());

    EXPECT_EQ(again, id);
    EXPECT_EQ(state->selectedRepositoryID(), id);
    EXPECT_EQ(state->repositoryConnections().size(), 2u);
    EXPECT_EQ(store().connections(), state->repositoryConnections());
    EXPECT_EQ(connection(id).securityScopedBookmark,
              bookmarks::createBookmark(first->root().string()));
}

TEST_F(RepositoryOperationsTest, ChoosingNothingOrANonRepositoryChangesNothing) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    const auto before = state->repositoryConnections();

    chooser->answers.push_back(std::nullopt);
    QCoro::waitFor(state->chooseRepository());
    EXPECT_FALSE(state->errorMessage().has_value());

    const TempFolder plain("qm-plain");
    chooser->answers.push_back(plain.path());
    QCoro::waitFor(state->chooseRepository());
    EXPECT_EQ(state->errorMessage(), "The selected folder is not a Git repository.");
    EXPECT_EQ(state->repositoryConnections(), before);
    EXPECT_EQ(store().connections(), before);
}

// Every failure after the list was saved puts the previous list back on disk, whichever text
// it shows.
TEST_F(RepositoryOperationsTest, AFailedGrantCheckRestoresTheSavedList) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto connected = makeRepository("alpha");
    connect(connected->root());
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> onStart;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"access refused", [](const auto&) { return false; },
         "Quillmere Companion could not authorize this local folder."},
        {"no longer a checkout",
         [](const auto& root) {
             std::filesystem::remove_all(root / ".git");
             return true;
         },
         "The selected folder is not a Git repository."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto repository = makeRepository("beta");
        const auto before = store().connections();
        ASSERT_EQ(before.size(), 1u);
        access->onStart = [&](const std::string& started) {
            return testCase.onStart(started);
        };

        chooser->answers.push_back(repository->root());
        QCoro::waitFor(state->chooseRepository());
        access->onStart = nullptr;
        EXPECT_EQ(state->errorMessage(), testCase.shown);
        EXPECT_EQ(state->repositoryConnections(), before);
        EXPECT_EQ(store().connections(), before);
        state->setErrorMessage(std::nullopt);
    }
}

TEST_F(RepositoryOperationsTest, ReselectingKeepsTheIdAndRefreshes) {
    const auto first = makeRepository("alpha");
    const auto moved = makeRepository("beta");
    const auto id = connect(first->root());
    chooser->answers.push_back(moved->root());
    QCoro::waitFor(state->reselectLocalRepositoryFolder());

    EXPECT_EQ(chooser->prompts.back(), "Select repository folder");
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_EQ(state->selectedRepositoryID(), id);
    const auto& renewed = connection(id);
    EXPECT_EQ(renewed.safeLocalDisplayPath, state->repositoryAuthorization()->displayPath);
    EXPECT_NE(renewed.safeLocalDisplayPath.find(moved->root().filename().string()),
              std::string::npos);
    EXPECT_EQ(renewed.headCommit, moved->git({"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_EQ(state->statusMessage(),
              "Repository information refreshed. No Git remote is configured.");
    EXPECT_EQ(store().connections(), state->repositoryConnections());
    EXPECT_FALSE(state->isRefreshingRepositoryInformation());
}

// The chosen folder stops being a checkout while its grant is opened: the saved list is put
// back, also for this error.
TEST_F(RepositoryOperationsTest, ReselectingRestoresTheListOnANotARepositoryFailure) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto first = makeRepository("alpha");
    const auto moved = makeRepository("beta");
    connect(first->root());
    const auto before = store().connections();
    access->onStart = [&](const std::string& started) {
        if (started == moved->root().string()) {
            std::filesystem::remove_all(moved->root() / ".git");
        }
        return true;
    };
    chooser->answers.push_back(moved->root());
    QCoro::waitFor(state->reselectLocalRepositoryFolder());

    EXPECT_EQ(state->errorMessage(), "The selected folder is not a Git repository.");
    EXPECT_EQ(store().connections(), before);
    EXPECT_EQ(state->repositoryConnections(), before);
}

TEST_F(RepositoryOperationsTest, AnIndexRunPublishesSavesAndReportsInOrder) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    std::vector<std::string> shown;
    QObject::connect(state.get(), &AppState::repositoryProgressChanged, state.get(),
                     [&] { shown.push_back(state->repositoryProgress()); });
    int indexingChanges = 0;
    QObject::connect(state.get(), &AppState::isIndexingChanged, state.get(),
                     [&] { ++indexingChanges; });

    index();

    ASSERT_TRUE(state->repositorySnapshot().has_value());
    EXPECT_FALSE(state->repositorySnapshot()->files.empty());
    ASSERT_TRUE(state->lastSuccessfulRepositorySummary().has_value());
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::current);
    const auto saved = store().diagnostics(*state->repositoryAuthorization());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->files, state->repositorySnapshot()->files);
    EXPECT_EQ(saved->symbols, state->repositorySnapshot()->symbols);
    EXPECT_FALSE(state->isIndexing());
    EXPECT_EQ(indexingChanges, 2);

    // Every report of the worker arrives, one by one, in its order (two files here).
    const std::vector<std::string> expected{
        "RESOLVING BOOKMARK", // set when the run starts
        "RESOLVING BOOKMARK",
        "STARTING ACCESS",
        "READING GIT STATE",
        "LOADING LOCAL STATE",
        "DECODING STATE ENVELOPE",
        "VALIDATING STATE",
        "READING GIT STATE",
        "ENUMERATING",
        "ENUMERATING 0 of 2",
        "PREPARING INCREMENTAL PLAN 2 of 2",
        "HASHING 1 of 2",
        "PARSING 1 of 2",
        "HASHING 2 of 2",
        "PARSING 2 of 2",
        "BUILDING GRAPH 2 of 2",
        "COMPLETE 2 of 2",
        completed,
    };
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(state->repositoryStageDurations().contains("PARSING"));
    EXPECT_EQ(state->runIndexSelfCheck().status, index::IndexSelfCheckStatus::pass);
}

TEST_F(RepositoryOperationsTest, AStaleGrantIsReplacedByTheRunAndSaved) {
    const auto repository = makeRepository("alpha");
    const auto id = connect(repository->root());
    const auto oldBookmark = connection(id).securityScopedBookmark;
    recreateInPlace(repository->root());
    index();

    EXPECT_EQ(state->repositoryProgress(), completed);
    EXPECT_NE(connection(id).securityScopedBookmark, oldBookmark);
    EXPECT_EQ(state->repositoryAuthorization()->bookmark, connection(id).securityScopedBookmark);
    EXPECT_EQ(store().connections(), state->repositoryConnections());
}

// Holds the worker inside its next folder-access start until opened, so that the GUI thread
// can change the selection while a worker call is surely in flight. Sandboxed mode only.
class WorkerGate {
public:
    explicit WorkerGate(ScriptedAccess& access)
        : opened_(promise_.get_future().share()) {
        access.onStart = [this](const std::string&) {
            if (armed_.exchange(false)) {
                held_ = true;
                opened_.wait();
            }
            return true;
        };
    }
    void arm() { armed_ = true; }
    void open() { promise_.set_value(); }
    // Until the worker waits at the gate, so that the GUI thread's own folder-access starts
    // (granting a folder) pass it by.
    bool waitUntilHeld() const {
        return processEventsUntil([this] { return held_.load(); });
    }

private:
    std::atomic<bool> armed_{false};
    std::atomic<bool> held_{false};
    std::promise<void> promise_;
    std::shared_future<void> opened_;
};

// The run ends while another connection is shown: its files are saved under its own
// connection, and nothing of it appears in the other connection's view.
TEST_F(RepositoryOperationsTest, ARunEndingAfterTheSelectionMovedPublishesNothing) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    WorkerGate gate(*access);
    const auto first = makeRepository("alpha");
    const auto second = makeRepository("beta");
    const auto firstID = connect(first->root());
    const auto secondID = connect(second->root());
    state->selectRepository(firstID);
    const auto authorization = *state->repositoryAuthorization();

    gate.arm();
    auto run = state->indexRepository(false);
    state->selectRepository(secondID);
    state->setRepositoryProgress("Shown for the second.");
    gate.open();
    QCoro::waitFor(run);

    EXPECT_EQ(state->selectedRepositoryID(), secondID);
    EXPECT_FALSE(state->repositorySnapshot().has_value());
    EXPECT_FALSE(state->lastSuccessfulRepositorySummary().has_value());
    EXPECT_EQ(state->repositoryProgress(), "Shown for the second.");
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::ready);
    EXPECT_FALSE(state->isIndexing());
    EXPECT_TRUE(store().diagnostics(authorization).has_value());
    EXPECT_TRUE(store().summary(authorization).has_value());

    state->selectRepository(firstID);
    EXPECT_TRUE(state->repositorySnapshot().has_value());
}

// A run ends while another connection is shown. A renewed grant is still saved under the
// connection that was indexed; a failure leaves the view shown alone and is kept with its
// connection: selecting it again raises its flags and shows its error.
TEST_F(RepositoryOperationsTest, ARunOfAConnectionNoLongerShownKeepsItsOutcomeWithIt) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto storeStateOfAnotherCheckout = [](const std::filesystem::path&,
                                                const index::RepositoryAuthorization& grant) {
        index::RepositoryIndexState stored;
        stored.parserVersion = std::string(index::stateParserVersion);
        stored.protocolVersion = std::string(index::stateProtocolVersion);
        store().saveState(stored, grant, "another-repository");
    };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&, const index::RepositoryAuthorization&)>
            damage;
        bool grantRenewed;
        // What selecting the indexed connection again shows.
        std::optional<std::string> reported;
        bool needsRepair;
        bool recoveryRequired;
        RepositoryIndexStatus status;
    };
    const std::vector<Case> cases{
        {"renewed grant", [](const auto& root, const auto&) { recreateInPlace(root); }, true,
         std::nullopt, false, false, RepositoryIndexStatus::current},
        {"lost grant", [](const auto& root, const auto&) { std::filesystem::remove_all(root); },
         false, lostAccess, true, false, RepositoryIndexStatus::ready},
        {"no longer a repository",
         [](const auto& root, const auto&) { std::filesystem::remove_all(root / ".git"); }, false,
         "Choose a Git repository.", false, false, RepositoryIndexStatus::failed},
        {"state of another checkout", storeStateOfAnotherCheckout, false,
         std::string(index::RepositoryStateError::description(
             index::RepositoryStateError::Case::repositoryMismatch)),
         false, true, RepositoryIndexStatus::ready},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        state = makeState();
        const auto indexed = makeRepository("alpha");
        const auto shown = makeRepository("beta");
        const auto indexedID = connect(indexed->root());
        const auto shownID = connect(shown->root());
        const auto oldBookmark = connection(indexedID).securityScopedBookmark;
        testCase.damage(indexed->root(), app::authorizationOf(connection(indexedID)));

        // The worker is held in a metadata read of the shown connection, so the run queued
        // behind it surely ends after the selection moved: a run whose worker is done before
        // it is awaited ends at once, while its connection is still shown.
        WorkerGate gate(*access);
        gate.arm();
        auto held = state->refreshRepositoryInformation(Presentation::silent);
        state->selectRepository(indexedID);
        auto run = state->indexRepository(false);
        state->selectRepository(shownID);
        state->setRepositoryProgress("Shown for the second.");
        gate.open();
        QCoro::waitFor(run);
        QCoro::waitFor(held);

        EXPECT_FALSE(state->isIndexing());
        EXPECT_EQ(state->repositoryAuthorization()->id, shownID);
        EXPECT_EQ(state->repositoryAuthorization()->bookmark,
                  connection(shownID).securityScopedBookmark);
        EXPECT_FALSE(state->repositorySnapshot().has_value());
        EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());
        EXPECT_FALSE(state->repositoryStateRecoveryRequired());
        EXPECT_FALSE(state->errorMessage().has_value());
        EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::ready);
        EXPECT_EQ(state->repositoryProgress(), "Shown for the second.");
        EXPECT_EQ(store().connections(), state->repositoryConnections());
        if (testCase.grantRenewed) {
            EXPECT_EQ(connection(indexedID).securityScopedBookmark,
                      bookmarks::createBookmark(indexed->root().string()));
            EXPECT_NE(connection(indexedID).securityScopedBookmark, oldBookmark);
        } else {
            EXPECT_EQ(connection(indexedID).securityScopedBookmark, oldBookmark);
        }

        state->selectRepository(indexedID);
        EXPECT_EQ(state->errorMessage(), testCase.reported);
        EXPECT_EQ(state->repositoryAuthorizationNeedsRepair(), testCase.needsRepair);
        EXPECT_EQ(state->repositoryStateRecoveryRequired(), testCase.recoveryRequired);
        EXPECT_EQ(state->repositoryStatus(), testCase.status);
        // Shown once: going away and back again raises nothing more.
        state->setErrorMessage(std::nullopt);
        state->selectRepository(shownID);
        state->selectRepository(indexedID);
        EXPECT_FALSE(state->errorMessage().has_value());
    }
}

// The connection's folder is chosen again while a run of it is in flight (its old grant stale,
// so the run brings a renewed one): the run's bookmark, snapshot, summary and state are all of
// the old folder and are dropped; the next run indexes the folder now chosen.
TEST_F(RepositoryOperationsTest, ARunWhoseFolderWasChosenAgainIsSuperseded) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto old = makeRepository("alpha");
    const auto chosen = makeRepository("beta");
    const auto id = connect(old->root());
    const auto oldGrant = *state->repositoryAuthorization();
    recreateInPlace(old->root());

    WorkerGate gate(*access);
    gate.arm();
    auto run = state->indexRepository(false);
    ASSERT_TRUE(gate.waitUntilHeld());
    chooser->answers.push_back(chosen->root());
    auto reselect = state->reselectLocalRepositoryFolder();
    gate.open();
    QCoro::waitFor(run);
    QCoro::waitFor(reselect);

    const auto chosenBookmark = bookmarks::createBookmark(chosen->root().string());
    EXPECT_EQ(connection(id).securityScopedBookmark, chosenBookmark);
    EXPECT_EQ(state->repositoryAuthorization()->bookmark, chosenBookmark);
    EXPECT_EQ(store().connections(), state->repositoryConnections());
    EXPECT_FALSE(state->repositorySnapshot().has_value());
    EXPECT_FALSE(state->lastSuccessfulRepositorySummary().has_value());
    EXPECT_FALSE(store().diagnostics(oldGrant).has_value());
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_FALSE(state->isIndexing());

    index();
    EXPECT_EQ(state->repositoryProgress(), completed);
    ASSERT_TRUE(state->repositorySnapshot().has_value());
    std::vector<std::string> paths;
    for (const auto& file : state->repositorySnapshot()->files) {
        paths.push_back(file.relativePath);
    }
    EXPECT_NE(std::find(paths.begin(), paths.end(), "src/beta.ts"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "src/alpha.ts"), paths.end());
}

// The same for the start-up check: a renewed grant of the old folder, read while the folder
// was chosen again, is not written over the new one.
TEST_F(RepositoryOperationsTest, AStartUpCheckOfAFolderChosenAgainIsDropped) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto old = makeRepository("alpha");
    const auto chosen = makeRepository("beta");
    const auto id = connect(old->root());
    recreateInPlace(old->root());

    WorkerGate gate(*access);
    gate.arm();
    auto check = state->validateStoredRepositoryAuthorizations();
    ASSERT_TRUE(gate.waitUntilHeld());
    chooser->answers.push_back(chosen->root());
    auto reselect = state->reselectLocalRepositoryFolder();
    gate.open();
    QCoro::waitFor(check);
    QCoro::waitFor(reselect);

    EXPECT_EQ(connection(id).securityScopedBookmark,
              bookmarks::createBookmark(chosen->root().string()));
    EXPECT_EQ(connection(id).headCommit, chosen->git({"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_EQ(store().connections(), state->repositoryConnections());
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());
}

// A grant merely renewed (the start-up check found the folder recreated in place and stored a
// fresh bookmark for it) is still the grant a run began with: the run's results are applied.
TEST_F(RepositoryOperationsTest, ARunAfterTheStartUpCheckRenewedItsBookmarkIsApplied) {
    const auto repository = makeRepository("alpha");
    const auto id = connect(repository->root());
    const auto oldBookmark = connection(id).securityScopedBookmark;
    recreateInPlace(repository->root());
    QCoro::waitFor(state->validateStoredRepositoryAuthorizations());
    ASSERT_NE(connection(id).securityScopedBookmark, oldBookmark);

    index();

    EXPECT_EQ(state->repositoryProgress(), completed);
    EXPECT_TRUE(state->repositorySnapshot().has_value());
    EXPECT_TRUE(store().diagnostics(*state->repositoryAuthorization()).has_value());
}

// A run fails for lost access while another connection is shown, then the user grants the
// folder again: the failure of the old grant is not raised over the new one.
TEST_F(RepositoryOperationsTest, AFolderGrantedAgainForgetsTheFailureOfItsOldGrant) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto indexed = makeRepository("alpha");
    const auto shown = makeRepository("beta");
    const auto indexedID = connect(indexed->root());
    const auto shownID = connect(shown->root());
    const std::filesystem::path away = indexed->root().string() + ".away";
    std::filesystem::rename(indexed->root(), away);

    WorkerGate gate(*access);
    gate.arm();
    auto held = state->refreshRepositoryInformation(Presentation::silent);
    state->selectRepository(indexedID);
    auto run = state->indexRepository(false);
    state->selectRepository(shownID);
    gate.open();
    QCoro::waitFor(run);
    QCoro::waitFor(held);

    std::filesystem::rename(away, indexed->root());
    chooser->answers.push_back(indexed->root());
    QCoro::waitFor(state->chooseRepository());

    EXPECT_EQ(state->selectedRepositoryID(), indexedID);
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());
}

// Discarding the saved state, or removing the connection, while its run is in flight stops the
// run first: no baseline of it survives, and a removed connection gets no diagnostics.
TEST_F(RepositoryOperationsTest, DiscardAndRemoveStopTheRunOfTheirConnection) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto hasStateFile = [](const index::RepositoryAuthorization& grant) {
        try {
            return store().state(grant, "any").has_value();
        } catch (const index::RepositoryStateError&) {
            return true;
        }
    };
    struct Case {
        const char* name;
        void (AppState::*operation)();
        std::string progress;
    };
    const std::vector<Case> cases{
        {"discard", &AppState::discardRepositoryIndexState,
         "Local index state discarded. The next index is a full reindex."},
        {"remove", &AppState::removeSelectedConnection,
         "Local connection removed. The backend repository was not changed."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        state = makeState();
        const auto repository = makeRepository("alpha");
        connect(repository->root());
        const auto grant = *state->repositoryAuthorization();

        WorkerGate gate(*access);
        gate.arm();
        auto run = state->indexRepository(false);
        ASSERT_TRUE(gate.waitUntilHeld());
        (state.get()->*testCase.operation)();
        gate.open();
        QCoro::waitFor(run);

        EXPECT_FALSE(state->isIndexing());
        EXPECT_FALSE(hasStateFile(grant));
        EXPECT_FALSE(store().diagnostics(grant).has_value());
        EXPECT_FALSE(state->repositorySnapshot().has_value());
        EXPECT_EQ(state->repositoryProgress(), testCase.progress);
    }
}

// Cancel is pressed while another connection is shown: the run's end settles the line the
// cancel wrote, though its own connection is not shown.
TEST_F(RepositoryOperationsTest, ACancelUnderAnotherConnectionIsSettledByTheRunsEnd) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    const auto indexed = makeRepository("alpha");
    const auto shown = makeRepository("beta");
    const auto indexedID = connect(indexed->root());
    const auto shownID = connect(shown->root());
    state->selectRepository(indexedID);

    WorkerGate gate(*access);
    gate.arm();
    auto run = state->indexRepository(false);
    ASSERT_TRUE(gate.waitUntilHeld());
    state->selectRepository(shownID);
    state->setRepositoryProgress("Cancelling indexing…");
    state->cancelIndexing();
    gate.open();
    QCoro::waitFor(run);

    EXPECT_FALSE(state->isIndexing());
    EXPECT_EQ(state->repositoryProgress(), "Indexing cancelled. No local baseline was saved.");
    EXPECT_EQ(state->selectedRepositoryID(), shownID);
    EXPECT_FALSE(state->repositorySnapshot().has_value());
}

// The first stage of a run counts from the run's start, not from the last report before it.
TEST_F(RepositoryOperationsTest, TheStageClockRestartsWithEachRun) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    index();
    clock->current += std::chrono::hours(1);
    index();
    double total = 0;
    for (const auto& [stage, seconds] : state->repositoryStageDurations()) {
        total += seconds;
    }
    EXPECT_LT(total, 1.0);
}

TEST_F(RepositoryOperationsTest, EachStoredStateErrorShowsItsOwnText) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    index();
    const auto authorization = *state->repositoryAuthorization();
    index::RepositoryIndexState stored;
    stored.parserVersion = std::string(index::stateParserVersion);
    stored.protocolVersion = std::string(index::stateProtocolVersion);
    store().saveState(stored, authorization, "another-repository");

    index();
    EXPECT_EQ(state->repositoryProgress(),
              index::RepositoryStateError::description(
                  index::RepositoryStateError::Case::repositoryMismatch));
    EXPECT_TRUE(state->repositoryStateRecoveryRequired());
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::ready);

    state->discardRepositoryIndexState();
    EXPECT_EQ(state->repositoryProgress(),
              "Local index state discarded. The next index is a full reindex.");
    index();
    EXPECT_EQ(state->repositoryProgress(), completed);
}

TEST_F(RepositoryOperationsTest, ALostGrantAsksForRepair) {
    const auto repository = makeRepository("alpha");
    const auto id = connect(repository->root());
    std::filesystem::remove_all(repository->root());
    index();
    EXPECT_TRUE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_EQ(state->repositoryProgress(), lostAccess);
    EXPECT_EQ(state->errorMessage(), lostAccess);
    EXPECT_EQ(connection(id).id, id);
}

// The state goes while the worker still has its calls (the window closing at exit): the run
// is stopped, the worker finishes what is queued, and each operation ends without the state.
TEST_F(RepositoryOperationsTest, OperationsResumingAfterTheStateIsGoneEndQuietly) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    std::vector<QCoro::Task<>> running;
    running.push_back(state->indexRepository(false));
    running.push_back(state->refreshRepositoryInformation(Presentation::userInitiated));
    running.push_back(state->validateStoredRepositoryAuthorizations());

    state.reset();
    for (auto& task : running) {
        QCoro::waitFor(task);
    }
}

TEST_F(RepositoryOperationsTest, ACancelledRunSaysSoAndASecondStartIsDropped) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    WorkerGate gate(*access);
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    gate.arm();
    auto run = state->indexRepository(false);
    EXPECT_TRUE(state->isIndexing());
    state->setRepositoryProgress("Cancelling indexing…");
    QCoro::waitFor(state->indexRepository(true));
    EXPECT_EQ(state->repositoryProgress(), "Cancelling indexing…");
    state->cancelIndexing();
    gate.open();
    QCoro::waitFor(run);
    EXPECT_EQ(state->repositoryProgress(), "Indexing cancelled. No local baseline was saved.");
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::cancelled);
    EXPECT_FALSE(state->isIndexing());
    EXPECT_FALSE(state->repositorySnapshot().has_value());
}

std::string jsonOf(const index::RepositoryIndexSnapshot& snapshot) {
    return json::dump(snapshot.toJson());
}

std::filesystem::path stateFileOf(const index::RepositoryAuthorization& authorization) {
    return std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
           "QuillmereCompanion/RepositoryIndex" / ("state-" + authorization.id + ".json");
}

// A re-run takes what it can from the snapshot a run published; the snapshot it publishes and
// saves is the one a run that cannot reuse anything gives from the same baseline (a snapshot
// set from disk is never reused).
TEST_F(RepositoryOperationsTest, ARunOverAPublishedSnapshotPublishesWhatARunWithoutItGives) {
    const auto repository = makeRepository("alpha");
    repository->write("src/beta.ts", "export class Beta {}\nimport a from './alpha'\n");
    repository->commitAll("second");
    const auto id = connect(repository->root());
    index();
    const auto authorization = *state->repositoryAuthorization();
    const auto baseline = files::readFile(stateFileOf(authorization));
    repository->write("src/alpha.ts", "export function alpha() { return 2; }\n");
    repository->write("src/gamma.ts", "export const gamma = 3\n");

    index();
    ASSERT_TRUE(state->repositorySnapshot().has_value());
    const auto reusing = jsonOf(*state->repositorySnapshot());
    EXPECT_EQ(jsonOf(*store().diagnostics(authorization)), reusing);
    const auto summary = state->lastSuccessfulRepositorySummary();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->symbols, std::ssize(state->repositorySnapshot()->symbols));

    files::atomicWrite(stateFileOf(authorization), baseline);
    state->selectRepository(id); // the snapshot now shown is read from disk
    index();
    EXPECT_EQ(jsonOf(*state->repositorySnapshot()), reusing);
}

// A stored snapshot is reused by a re-index only when the store vouches that this parser made
// it: its records (marked here) then come back from the re-run of the unchanged checkout;
// otherwise the re-run parses every file anew.
TEST_F(RepositoryOperationsTest, AStoredSnapshotIsReusedOnlyWhenThisParserMadeIt) {
    const struct {
        const char* name;
        bool otherParser;
        bool olderThanItsSummary;
        bool reused;
    } cases[] = {
        {"saved after its summary", false, false, true},
        {"its summary names another parser", true, false, false},
        {"older than its summary", false, true, false},
    };
    int repositories = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto repository = makeRepository("alpha" + std::to_string(repositories++));
        connect(repository->root());
        index();
        const auto authorization = *state->repositoryAuthorization();
        const auto indexed = *state->repositorySnapshot();
        auto marked = indexed;
        ASSERT_FALSE(marked.symbols.empty());
        for (auto& symbol : marked.symbols) {
            symbol.name = "fromTheStore";
        }
        if (c.otherParser) {
            auto summary = *store().summary(authorization);
            summary.parserVersion = "quillmere-native-parser/0.9.0";
            store().saveSummary(summary, authorization);
        }
        store().saveDiagnostics(marked, authorization);
        if (c.olderThanItsSummary) {
            const auto indexFolder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                                     "QuillmereCompanion/RepositoryIndex";
            std::filesystem::last_write_time(
                indexFolder / ("diagnostics-" + authorization.id + ".json"),
                std::filesystem::last_write_time(indexFolder /
                                                 ("summary-" + authorization.id + ".json")) -
                    std::chrono::seconds(1));
        }

        state = makeState();
        ASSERT_TRUE(
            processEventsUntil([&] { return !state->isReadingStoredRepositorySnapshot(); }));
        ASSERT_TRUE(state->repositorySnapshot().has_value());
        EXPECT_EQ(state->repositorySnapshot()->symbols, marked.symbols);
        index();
        ASSERT_TRUE(state->repositorySnapshot().has_value());
        EXPECT_EQ(state->repositorySnapshot()->symbols,
                  c.reused ? marked.symbols : indexed.symbols);
    }
}

// A cancelled re-run leaves the published snapshot as it was; one that ends while another
// connection is shown leaves that one's snapshot alone and saves its own, whole.
TEST_F(RepositoryOperationsTest, AReRunThatDoesNotPublishLeavesThePublishedSnapshotAlone) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    WorkerGate gate(*access);
    const auto first = makeRepository("alpha");
    const auto second = makeRepository("beta");
    const auto secondID = connect(second->root());
    index();
    const auto firstID = connect(first->root());
    index();
    const auto authorization = *state->repositoryAuthorization();
    const auto published = jsonOf(*state->repositorySnapshot());
    const auto symbols = state->repositorySnapshot()->symbols;

    gate.arm();
    auto cancelled = state->indexRepository(false);
    ASSERT_TRUE(gate.waitUntilHeld());
    state->cancelIndexing();
    gate.open();
    QCoro::waitFor(cancelled);
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::cancelled);
    EXPECT_EQ(jsonOf(*state->repositorySnapshot()), published);

    WorkerGate secondGate(*access);
    secondGate.arm();
    auto moved = state->indexRepository(false);
    ASSERT_TRUE(secondGate.waitUntilHeld());
    state->selectRepository(secondID);
    const auto shown = jsonOf(*state->repositorySnapshot());
    secondGate.open();
    QCoro::waitFor(moved);
    EXPECT_EQ(state->selectedRepositoryID(), secondID);
    EXPECT_EQ(jsonOf(*state->repositorySnapshot()), shown);
    EXPECT_EQ(store().diagnostics(authorization)->symbols, symbols);
    state->selectRepository(firstID);
    EXPECT_EQ(state->repositorySnapshot()->symbols, symbols);
}

TEST_F(RepositoryOperationsTest, ARefreshUpdatesTheConnectionsGitFacts) {
    const auto repository = makeRepository("alpha");
    repository->addRemote("origin", "https://user:secret@git.example/alpha.git");
    const auto id = connect(repository->root());
    QCoro::waitFor(state->refreshRepositoryInformation(Presentation::userInitiated));

    const auto& refreshed = connection(id);
    EXPECT_EQ(refreshed.branch, "main");
    EXPECT_EQ(refreshed.headCommit, repository->git({"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_EQ(refreshed.sanitizedLocalRemote, "https://git.example/alpha.git");
    EXPECT_EQ(refreshed.dirty, false);
    EXPECT_EQ(state->statusMessage(), "Repository information refreshed.");
    EXPECT_FALSE(state->isRefreshingRepositoryInformation());
    EXPECT_EQ(store().connections(), state->repositoryConnections());
}

TEST_F(RepositoryOperationsTest, RefreshFailuresAreShownOnlyWhenTheUserAsked) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    std::filesystem::remove_all(repository->root() / ".git");
    QCoro::waitFor(state->refreshRepositoryInformation(Presentation::silent));
    EXPECT_FALSE(state->errorMessage().has_value());
    QCoro::waitFor(state->refreshRepositoryInformation(Presentation::userInitiated));
    EXPECT_EQ(state->errorMessage(), "The selected folder is not a Git repository.");
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());

    std::filesystem::remove_all(repository->root());
    state->setErrorMessage(std::nullopt);
    QCoro::waitFor(state->refreshRepositoryInformation(Presentation::silent));
    EXPECT_TRUE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_FALSE(state->errorMessage().has_value());
}

// A refresh failing after another connection was selected flags nothing in that one's view.
TEST_F(RepositoryOperationsTest, ARefreshEndingAfterTheSelectionMovedPublishesNothing) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    WorkerGate gate(*access);
    const auto first = makeRepository("alpha");
    const auto second = makeRepository("beta");
    const auto firstID = connect(first->root());
    const auto secondID = connect(second->root());

    // The worker waits inside a refresh of the second; the failing one of the first queues
    // behind it and ends after the second is selected again.
    gate.arm();
    auto held = state->refreshRepositoryInformation(Presentation::userInitiated);
    state->selectRepository(firstID);
    std::filesystem::remove_all(first->root());
    auto failing = state->refreshRepositoryInformation(Presentation::userInitiated);
    state->selectRepository(secondID);
    gate.open();
    QCoro::waitFor(held);
    QCoro::waitFor(failing);
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_FALSE(state->errorMessage().has_value());
}

// The read is held until the selection has moved, so its success arrives for a connection no
// longer shown: nothing is applied or said.
TEST_F(RepositoryOperationsTest, ARefreshSucceedingAfterTheSelectionMovedAppliesNothing) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    WorkerGate gate(*access);
    const auto first = makeRepository("alpha");
    const auto second = makeRepository("beta");
    const auto firstID = connect(first->root());
    const auto secondID = connect(second->root());
    state->selectRepository(firstID);
    const auto before = store().connections();

    gate.arm();
    auto refresh = state->refreshRepositoryInformation(Presentation::userInitiated);
    state->selectRepository(secondID);
    gate.open();
    QCoro::waitFor(refresh);
    EXPECT_FALSE(connection(firstID).headCommit.has_value());
    EXPECT_EQ(store().connections(), before);
    EXPECT_FALSE(state->statusMessage().has_value());
    EXPECT_FALSE(state->errorMessage().has_value());
}

// A newer refresh replaces the older one: the older read, ending later, applies nothing.
TEST_F(RepositoryOperationsTest, ASecondRefreshCancelsTheFirst) {
    const ScopedVariable sandboxed(index::sandboxContainerVariable, "test-container");
    WorkerGate gate(*access);
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    int successTexts = 0;
    QObject::connect(state.get(), &AppState::statusMessageChanged, state.get(),
                     [&] { ++successTexts; });

    gate.arm();
    auto older = state->refreshRepositoryInformation(Presentation::userInitiated);
    auto newer = state->refreshRepositoryInformation(Presentation::userInitiated);
    EXPECT_TRUE(state->isRefreshingRepositoryInformation());
    gate.open();
    QCoro::waitFor(older);
    QCoro::waitFor(newer);
    EXPECT_EQ(successTexts, 1);
    EXPECT_EQ(state->statusMessage(),
              "Repository information refreshed. No Git remote is configured.");
    EXPECT_FALSE(state->isRefreshingRepositoryInformation());
}

TEST_F(RepositoryOperationsTest, StartUpValidationUpdatesTheGoodAndFlagsOnlyTheSelected) {
    const auto good = makeRepository("alpha");
    const auto lost = makeRepository("beta");
    const auto goodID = connect(good->root());
    const auto lostID = connect(lost->root());
    state->selectRepository(goodID);
    std::filesystem::remove_all(lost->root());

    state = makeState();
    QCoro::waitFor(state->validateStoredRepositoryAuthorizations());
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_EQ(connection(goodID).headCommit, good->git({"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_FALSE(connection(lostID).headCommit.has_value());
    EXPECT_EQ(store().connections(), state->repositoryConnections());

    state->selectRepository(lostID);
    QCoro::waitFor(state->validateStoredRepositoryAuthorizations());
    EXPECT_TRUE(state->repositoryAuthorizationNeedsRepair());
}

TEST_F(RepositoryOperationsTest, RemovingAndLinkingConnections) {
    const auto first = makeRepository("alpha");
    const auto second = makeRepository("beta");
    const auto firstID = connect(first->root());
    const auto secondID = connect(second->root());

    client::Project project;
    project.id = "p1";
    project.name = "Launch";
    state->assignSelectedRepository(project, "beta-repo", "r1", std::nullopt);
    const auto& linked = connection(secondID);
    EXPECT_EQ(linked.organizationName, "Current organization");
    EXPECT_EQ(linked.projectId, "p1");
    EXPECT_EQ(linked.projectName, "Launch");
    EXPECT_EQ(linked.projectRepositoryId, "r1");
    EXPECT_EQ(linked.backendRepositoryName, "beta-repo");
    EXPECT_EQ(store().connections(), state->repositoryConnections());

    state->removeSelectedConnection();
    EXPECT_EQ(state->selectedRepositoryID(), firstID);
    EXPECT_EQ(state->repositoryProgress(),
              "Local connection removed. The backend repository was not changed.");
    state->removeSelectedConnection();
    EXPECT_FALSE(state->selectedRepositoryID().has_value());
    EXPECT_FALSE(state->repositoryAuthorization().has_value());
    EXPECT_EQ(state->repositoryStatus(), RepositoryIndexStatus::notConfigured);
    EXPECT_TRUE(store().connections().empty());

    state->assignSelectedRepository(project, "x", "y", std::nullopt);
    EXPECT_TRUE(state->repositoryConnections().empty());
}

} // namespace
} // namespace qm::testing
