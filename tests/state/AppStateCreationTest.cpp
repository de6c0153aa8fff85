// What creating the state reads: the settings, the stored connections and the selection.

#include "StateFixture.hpp"
#include "state/ConnectionGrant.hpp"

namespace qm::testing {
namespace {

using app::AppState;
using app::Settings;

// Builds a connection whose name and path follow from its id, so "qm_a" is shown as "/work/qm_a".
// Passing no mode gives a grant stored without one, which is what the repair test needs.
index::LocalRepositoryConnection
storedConnection(std::string id, std::optional<index::RepositoryBookmarkMode> mode) {
    index::LocalRepositoryConnection connection;
    connection.id = std::move(id);
    connection.localDisplayName = "/work/" + connection.id;
    connection.safeLocalDisplayPath = "/work/" + connection.id;
    connection.securityScopedBookmark = "bookmark";
    connection.bookmarkMode = mode;
    return connection;
}

// Only the fingerprint is set; it is the mark by which the tests tell one stored snapshot from
// another.
index::RepositoryIndexSnapshot snapshotNamed(std::string fingerprint) {
    index::RepositoryIndexSnapshot snapshot;
    snapshot.git.fingerprint = std::move(fingerprint);
    return snapshot;
}

using CreationTest = StateFixture;

// Runs the event loop until the stored snapshot read begun at creation has ended.
void waitForStoredSnapshot(const AppState& state) {
    ASSERT_TRUE(processEventsUntil([&] { return !state.isReadingStoredRepositorySnapshot(); }));
}

// The address is read when a state is created, so each case writes the setting first and then
// makes a new state.
TEST_F(CreationTest, TheStoredAddressDecidesTheClientsAddress) {
    struct Case {
        std::optional<QString> stored;
        std::string shown;
        std::string baseURL;
    };
    const std::string hosted = app::hostedServerAddress().toStdString();
    // A missing key yields the hosted address both for display and for the client. Text such as
    // "quillmere.internal" is passed on as it stands, without a scheme being added.
    const std::vector<Case> cases{
        {std::nullopt, hosted, hosted},
        {QString(), "", "http://127.0.0.1:3000"},
        {QStringLiteral("quillmere.internal"), "quillmere.internal", "quillmere.internal"},
        {QStringLiteral("https://q.example/base"), "https://q.example/base",
         "https://q.example/base"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.shown);
        if (testCase.stored) {
            settings->setText(Settings::serverAddressKey, *testCase.stored);
        } else {
            // The settings are shared by all cases, so the key has to be removed and not just left
            // alone for a case that needs it absent.
            settings->remove(Settings::serverAddressKey);
        }
        const auto state = makeState();
        EXPECT_EQ(state->serverAddress(), testCase.shown);
        EXPECT_EQ(state->api()->baseURL(), testCase.baseURL);
        EXPECT_EQ(state->email(), "");
        EXPECT_FALSE(state->isAuthenticated());
    }
    EXPECT_TRUE(hosted.starts_with("https://"));
}

TEST_F(CreationTest, WithoutConnectionsNothingIsSelected) {
    const auto state = makeState();
    EXPECT_FALSE(state->selectedRepositoryID().has_value());
    EXPECT_FALSE(state->repositoryAuthorization().has_value());
    EXPECT_EQ(state->repositoryProgress(), "Choose a repository to begin.");
    EXPECT_EQ(state->repositoryStatus(), index::RepositoryIndexStatus::notConfigured);
    EXPECT_FALSE(state->selectedProject().has_value());
    EXPECT_EQ(state->openTaskCount(), 0);
}

TEST_F(CreationTest, TheStoredSelectionIsRestoredWithItsFiles) {
    const auto mode = index::currentBookmarkMode();
    // Everything stored has to be in place before makeState(), since creation is what reads it.
    store().saveConnections({storedConnection("qm_a", mode), storedConnection("qm_b", mode)});
    const auto second = app::authorizationOf(storedConnection("qm_b", mode));
    index::LastSuccessfulIndexSummary summary;
    summary.files = 3;
    // The summary is saved under the authorization of qm_b alone. Finding it again shows that the
    // restored selection, not the first connection, decided what was read.
    store().saveSummary(summary, second);
    settings->setText(Settings::selectedRepositoryIDKey, "qm_b");

    const auto state = makeState();
    EXPECT_EQ(state->selectedRepositoryID(), "qm_b");
    EXPECT_EQ(state->repositoryAuthorization()->displayPath, "/work/qm_b");
    EXPECT_EQ(state->lastSuccessfulRepositorySummary(), summary);
    waitForStoredSnapshot(*state);
    // No snapshot was stored, so the read ends with nothing to publish, yet the stored summary is
    // enough for the status to be current.
    EXPECT_FALSE(state->repositorySnapshot().has_value());
    EXPECT_EQ(state->repositoryStatus(), index::RepositoryIndexStatus::current);
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());

    // An id no connection has falls back to the first connection, without rewriting the key.
    settings->setText(Settings::selectedRepositoryIDKey, "qm_gone");
    const auto fallback = makeState();
    EXPECT_EQ(fallback->selectedRepositoryID(), "qm_a");
    // No summary was saved for qm_a, so the status is ready here and not current.
    EXPECT_EQ(fallback->repositoryStatus(), index::RepositoryIndexStatus::ready);
    EXPECT_EQ(settings->text(Settings::selectedRepositoryIDKey), QStringLiteral("qm_gone"));
}

// The stored snapshot arrives after creation; it replaces nothing set meanwhile and never lands
// in another connection's view.
TEST_F(CreationTest, TheStoredSnapshotIsPublishedAfterCreationUnlessSupersededMeanwhile) {
    const auto mode = index::currentBookmarkMode();
    const auto first = storedConnection("qm_a", mode);
    const auto second = storedConnection("qm_b", mode);
    store().saveConnections({first, second});
    // Only qm_a has a stored snapshot, so any snapshot seen while qm_b is selected would have to
    // come from the wrong connection.
    store().saveDiagnostics(snapshotNamed("stored a"), app::authorizationOf(first));
    settings->setText(Settings::selectedRepositoryIDKey, "qm_a");

    {
        const auto state = makeState();
        // The event loop has not run since creation, so the read still counts as running and its
        // result cannot have been published.
        EXPECT_FALSE(state->repositorySnapshot().has_value());
        EXPECT_TRUE(state->isReadingStoredRepositorySnapshot());
        waitForStoredSnapshot(*state);
        ASSERT_TRUE(state->repositorySnapshot().has_value());
        EXPECT_EQ(state->repositorySnapshot()->git.fingerprint, "stored a");
    }
    {
        const auto state = makeState();
        // The selection moves on while the read for qm_a is under way. Its result has to be
        // dropped when it arrives, which leaves qm_b without a snapshot.
        state->selectRepository("qm_b");
        waitForStoredSnapshot(*state);
        EXPECT_EQ(state->selectedRepositoryID(), "qm_b");
        EXPECT_FALSE(state->repositorySnapshot().has_value());
    }
    {
        // A snapshot set meanwhile (as a run's end sets one) stays.
        const auto state = makeState();
        // Replaces the stored snapshot after creation has begun its read. Whichever text that read
        // picked up, the one loaded by selecting qm_a again must be the one that remains.
        store().saveDiagnostics(snapshotNamed("newer a"), app::authorizationOf(first));
        state->selectRepository("qm_a");
        waitForStoredSnapshot(*state);
        ASSERT_TRUE(state->repositorySnapshot().has_value());
        EXPECT_EQ(state->repositorySnapshot()->git.fingerprint, "newer a");
    }
    {
        // The state may go while the read is still running.
        const auto state = makeState();
    }
    // Runs whatever the destroyed state left queued while the test is still active, so a late
    // result that touched it would surface here.
    QCoreApplication::processEvents();
}

TEST_F(CreationTest, AGrantWithoutTheCurrentModeAsksForRepairAtOnce) {
    // No mode is stored, which differs from the current one, so the state asks for repair without
    // trying anything first.
    store().saveConnections({storedConnection("qm_a", std::nullopt)});
    const auto state = makeState();
    EXPECT_TRUE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_EQ(
        state->repositoryProgress(),
        "Quillmere Companion has been updated to use persistent Linux folder access. Select the "
        "local checkout once to complete the migration.");

    // An unknown id is ignored and the selection stays where it was.
    state->selectRepository("qm_missing");
    EXPECT_EQ(state->selectedRepositoryID(), "qm_a");
    // Selecting the same connection by hand is an attempt to use the grant, so the migration text
    // gives way to the message that access could not be restored.
    state->selectRepository("qm_a");
    EXPECT_EQ(state->repositoryProgress(),
              "Quillmere Companion could not restore access to this local folder.");
}

} // namespace
} // namespace qm::testing
