// What creating the state reads: the settings, the stored connections and the selection.

#include "StateFixture.hpp"
#include "app/state/ConnectionGrant.hpp"

namespace qm::testing {
namespace {

using app::AppState;
using app::Settings;

// Name and path both come from the id, so "qm_b" gives "/work/qm_b" in each. Two calls with equal
// arguments build equal connections, which lets a test rebuild a stored one instead of reading it
// back.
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

using CreationTest = StateFixture;

TEST_F(CreationTest, TheStoredAddressDecidesTheClientsAddress) {
    struct Case {
        std::optional<QString> stored;
        std::string shown;
        std::string baseURL;
    };
    const std::string hosted = app::hostedServerAddress().toStdString();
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
            // The cases share one settings object, so the absent case has to clear the key itself
            // and does not depend on its place in the table.
            settings->remove(Settings::serverAddressKey);
        }
        // The state is made after the key is written, because creation is what reads it.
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
    // Both connections carry the mode in force now, so no repair is asked for below; the last test
    // stores none and gets the opposite.
    const auto mode = index::currentBookmarkMode();
    store().saveConnections({storedConnection("qm_a", mode), storedConnection("qm_b", mode)});
    // The summary is saved under the authorization of qm_b only. It can be found just when the
    // selection really is restored to that connection, not when the first one is taken.
    const auto second = app::authorizationOf(storedConnection("qm_b", mode));
    index::LastSuccessfulIndexSummary summary;
    summary.files = 3;
    store().saveSummary(summary, second);
    settings->setText(Settings::selectedRepositoryIDKey, "qm_b");

    const auto state = makeState();
    EXPECT_EQ(state->selectedRepositoryID(), "qm_b");
    EXPECT_EQ(state->repositoryAuthorization()->displayPath, "/work/qm_b");
    EXPECT_EQ(state->lastSuccessfulRepositorySummary(), summary);
    // Only the summary comes back, not a snapshot, and the status is still current.
    EXPECT_FALSE(state->repositorySnapshot().has_value());
    EXPECT_EQ(state->repositoryStatus(), index::RepositoryIndexStatus::current);
    EXPECT_FALSE(state->repositoryAuthorizationNeedsRepair());

    // An id no connection has falls back to the first connection, without rewriting the key.
    settings->setText(Settings::selectedRepositoryIDKey, "qm_gone");
    // This second state reads the same store. It lands on qm_a, for which no summary was saved, so
    // the status is ready and not current.
    const auto fallback = makeState();
    EXPECT_EQ(fallback->selectedRepositoryID(), "qm_a");
    EXPECT_EQ(fallback->repositoryStatus(), index::RepositoryIndexStatus::ready);
    EXPECT_EQ(settings->text(Settings::selectedRepositoryIDKey), QStringLiteral("qm_gone"));
}

TEST_F(CreationTest, AGrantWithoutTheCurrentModeAsksForRepairAtOnce) {
    // A connection without a mode is flagged during creation, before anything is selected by hand.
    store().saveConnections({storedConnection("qm_a", std::nullopt)});
    const auto state = makeState();
    EXPECT_TRUE(state->repositoryAuthorizationNeedsRepair());
    EXPECT_EQ(state->repositoryProgress(),
              "QuillmereMac has been updated to use persistent Linux folder access. Select the "
              "local checkout once to complete the migration.");

    // An id that no connection has leaves the selection where it was.
    state->selectRepository("qm_missing");
    EXPECT_EQ(state->selectedRepositoryID(), "qm_a");
    // Choosing the connection that is already selected is still acted on: afterwards the progress
    // text reports failed access and no longer the migration request.
    state->selectRepository("qm_a");
    EXPECT_EQ(state->repositoryProgress(),
              "QuillmereMac could not restore access to this local folder.");
}

} // namespace
} // namespace qm::testing
