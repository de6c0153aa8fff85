// The link sheet against the fake workspace server: fetching a project's repositories, the
// automatic pick of a single one, failures with Retry, stale answers, the match sentence and
// linking, which stores the backend remote without its user information.

#include "ScreenFixture.hpp"
#include "platform/files/Files.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"

#include <QComboBox>
#include <QPushButton>

namespace qm::testing {
namespace {

using screens::RepositoryLinkSheet;
using LoadState = RepositoryLinkSheet::LoadState;

json::Value backendRepository(const std::string& id, const std::string& name,
                              const std::string& remote, bool primary) {
    return {{"id", id},
            {"name", name},
            {"provider", "GITHUB"},
            {"remoteUrl", remote},
            {"isPrimary", primary}};
}

std::string repositoriesPath(const std::string& projectID) {
    return "/api/projects/" + projectID + "/repositories";
}

class RepositoryLinkSheetTest : public ScreenFixture {
protected:
    RepositoryLinkSheetTest() {
        repository = makeRepository("billing");
        repository->addRemote("origin", "git@example.com:acme/billing-services.git");
    }

    void SetUp() override {
        signIn();
        connectionID = connect(repository->root());
        QCoro::waitFor(state->refreshRepositoryInformation(
            app::AppState::RepositoryRefreshPresentation::silent));
        ASSERT_TRUE(selected().sanitizedLocalRemote.has_value());
        sheet = std::make_unique<RepositoryLinkSheet>(*state);
        sheet->show();
    }

    const index::LocalRepositoryConnection& selected() const {
        return state->repositoryConnections().front();
    }

    bool waitForLoad() {
        return processEventsUntil([&] { return sheet->loadState() != LoadState::loading; });
    }

    std::vector<std::string> repositoryRows() const {
        std::vector<std::string> rows;
        for (int row = 0; row < sheet->repositoryPicker().count(); ++row) {
            rows.push_back(sheet->repositoryPicker().itemText(row).toStdString());
        }
        return rows;
    }

    std::unique_ptr<GitFixture> repository;
    std::string connectionID;
    std::unique_ptr<RepositoryLinkSheet> sheet;
};

TEST_F(RepositoryLinkSheetTest, OpensIdleAndFetchesNothing) {
    processEventsFor(50);
    EXPECT_EQ(sheet->loadState(), LoadState::idle);
    EXPECT_EQ(repositoryRows(), std::vector<std::string>{"Select a repository"});
    EXPECT_FALSE(sheet->linkButton().isEnabled());
    EXPECT_EQ(sheet->projectPicker().itemText(0).toStdString(), "Select a project");
    EXPECT_EQ(sheet->projectPicker().count(), static_cast<int>(state->projects().size()) + 1);
    EXPECT_EQ(sheet->pathLabel().text().toStdString(), selected().safeLocalDisplayPath);
    EXPECT_EQ(sheet->branchLabel().text().toStdString(), "Current branch: Unknown");
    EXPECT_EQ(sheet->remoteLabel().text().toStdString(),
              "Local remote: git@example.com:acme/billing-services.git");
    EXPECT_EQ(sheet->matchLabel().text().toStdString(), "Select an existing repository.");
    for (const auto& request : server->requests()) {
        EXPECT_EQ(request.path.find("/repositories"), std::string::npos) << request.path;
    }
}

TEST_F(RepositoryLinkSheetTest, TwoRepositoriesArePickedByTheUserAndMatchedByRemote) {
    sheet->projectPicker().setCurrentIndex(sheet->projectPicker().findData("proj_atlas"));
    EXPECT_EQ(sheet->loadState(), LoadState::loading);
    EXPECT_EQ(sheet->loadingLabel().text().toStdString(),
              "Loading repositories for Atlas Migration…");
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(sheet->loadState(), LoadState::loaded);
    EXPECT_EQ(repositoryRows(), (std::vector<std::string>{"Select a repository",
                                                          "billing-services · GITHUB · Primary",
                                                          "cluster-config · GITLAB"}));
    EXPECT_TRUE(sheet->repositoryID().empty());
    EXPECT_FALSE(sheet->linkButton().isEnabled());

    sheet->repositoryPicker().setCurrentIndex(2);
    EXPECT_EQ(sheet->matchLabel().text().toStdString(),
              "The selected repository does not match this local checkout.");
    sheet->repositoryPicker().setCurrentIndex(1);
    EXPECT_EQ(sheet->matchLabel().text().toStdString(), "Repository match confirmed.");
    ASSERT_TRUE(sheet->linkButton().isEnabled());
    sheet->linkButton().click();

    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    const auto& linked = selected();
    EXPECT_EQ(linked.projectId, "proj_atlas");
    EXPECT_EQ(linked.projectName, "Atlas Migration");
    EXPECT_EQ(linked.projectRepositoryId, "repo_billing");
    EXPECT_EQ(linked.backendRepositoryName, "billing-services");
    EXPECT_EQ(linked.backendRepositoryRemote, "https://example.com/acme/billing-services.git");
}

TEST_F(RepositoryLinkSheetTest, ASingleRepositoryIsChosenAtOnceAndItsTokenNeverStored) {
    server->setRepositories(
        "proj_lumen",
        {backendRepository("repo_lumen", "lumen",
                           "https://oauth2:ghp_secretToken@example.com/acme/lumen.git", false)});
    sheet->chooseProject("proj_lumen");
    ASSERT_TRUE(waitForLoad());
    ASSERT_EQ(sheet->loadState(), LoadState::loaded);
    EXPECT_EQ(sheet->repositoryID(), "repo_lumen");
    EXPECT_EQ(sheet->repositoryPicker().currentText().toStdString(), "lumen · GITHUB");
    EXPECT_TRUE(sheet->linkButton().isEnabled());
    EXPECT_EQ(sheet->matchLabel().text().toStdString(),
              "The selected repository does not match this local checkout.");
    sheet->linkButton().click();

    EXPECT_EQ(selected().backendRepositoryRemote, "https://example.com/acme/lumen.git");
    const auto stored =
        files::readFile(index::RepositoryIndexStore{}.base() / "connections-v1.json");
    EXPECT_EQ(stored.find("ghp_secretToken"), std::string::npos);
    EXPECT_NE(stored.find("lumen"), std::string::npos);
}

TEST_F(RepositoryLinkSheetTest, AProjectWithoutRepositoriesSaysSo) {
    sheet->chooseProject("proj_harbor");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sheet->loadState(), LoadState::empty);
    EXPECT_TRUE(sheet->emptyLabel().isVisible());
    EXPECT_FALSE(sheet->repositoryPicker().isVisible());
    EXPECT_FALSE(sheet->linkButton().isEnabled());
    sheet->link();
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(RepositoryLinkSheetTest, AFailedFetchOffersRetryAndLeavesTheErrorMessageAlone) {
    server->scriptNext("GET", repositoriesPath("proj_atlas"),
                       ScriptedAnswer::json(500, R"({"ok":false,"error":"boom"})"));
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sheet->loadState(), LoadState::failed);
    EXPECT_TRUE(sheet->failedRow().isVisible());
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_FALSE(sheet->linkButton().isEnabled());

    sheet->retryButton().click();
    EXPECT_EQ(sheet->loadState(), LoadState::loading);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sheet->loadState(), LoadState::loaded);
    EXPECT_EQ(repositoryRows().size(), 3u);
}

TEST_F(RepositoryLinkSheetTest, OnlyTheLatestProjectsAnswerIsShown) {
    server->setRepositories(
        "proj_lumen",
        {backendRepository("repo_lumen", "lumen", "https://example.com/acme/lumen.git", false)});
    // A's answer waits until B's has arrived.
    server->scriptNext("GET", repositoriesPath("proj_atlas"), ScriptedAnswer::serverOwn().held());
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(server->waitForHeld(1));
    sheet->chooseProject("proj_lumen");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sheet->repositoryID(), "repo_lumen");
    server->releaseHeld();
    processEventsFor(300);
    EXPECT_EQ(repositoryRows(),
              (std::vector<std::string>{"Select a repository", "lumen · GITHUB"}));
    EXPECT_EQ(sheet->projectID(), "proj_lumen");
}

TEST_F(RepositoryLinkSheetTest, ASupersededAnswerArrivingFirstIsDropped) {
    // B's answer waits; A's, already superseded, arrives first.
    server->scriptNext("GET", repositoriesPath("proj_lumen"), ScriptedAnswer::serverOwn().held());
    sheet->chooseProject("proj_atlas");
    sheet->chooseProject("proj_lumen");
    ASSERT_TRUE(server->waitForHeld(1));
    processEventsFor(300);
    EXPECT_EQ(sheet->loadState(), LoadState::loading);
    EXPECT_EQ(repositoryRows(), std::vector<std::string>{"Select a repository"});
    server->releaseHeld();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sheet->loadState(), LoadState::empty);
}

TEST_F(RepositoryLinkSheetTest, ASheetClosedAndGoneWhileLoadingIgnoresTheLateAnswer) {
    server->scriptNext("GET", repositoriesPath("proj_atlas"), ScriptedAnswer::serverOwn().held());
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(server->waitForHeld(1));
    sheet->reject();
    sheet.reset();
    server->releaseHeld();
    processEventsFor(300);
    EXPECT_FALSE(selected().projectId.has_value());
}

TEST_F(RepositoryLinkSheetTest, ClearingTheProjectWhileLoadingDropsTheLateAnswer) {
    server->scriptNext("GET", repositoriesPath("proj_atlas"), ScriptedAnswer::serverOwn().held());
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(server->waitForHeld(1));
    sheet->projectPicker().setCurrentIndex(0);
    EXPECT_EQ(sheet->loadState(), LoadState::idle);
    server->releaseHeld();
    processEventsFor(300);
    EXPECT_EQ(sheet->loadState(), LoadState::idle);
    EXPECT_EQ(repositoryRows(), std::vector<std::string>{"Select a repository"});
}

TEST_F(RepositoryLinkSheetTest, ServerNamesAreShownAsPlainText) {
    server->addProject({{"id", "proj_markup"},
                        {"name", "<b>Bold</b> & co"},
                        {"slug", "markup"},
                        {"status", "ACTIVE"},
                        {"health", "ON_TRACK"},
                        {"priority", "LOW"},
                        {"progress", 0}});
    QCoro::waitFor(state->refreshAll());
    server->scriptNext("GET", repositoriesPath("proj_markup"), ScriptedAnswer::serverOwn().held());
    sheet->chooseProject("proj_markup");
    ASSERT_TRUE(server->waitForHeld(1));
    EXPECT_EQ(sheet->loadingLabel().text().toStdString(),
              "Loading repositories for <b>Bold</b> & co…");
    EXPECT_EQ(sheet->loadingLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->projectPicker().currentText().toStdString(), "<b>Bold</b> & co");
    server->releaseHeld();
    ASSERT_TRUE(waitForLoad());
}

TEST_F(RepositoryLinkSheetTest, EveryNewChoiceClearsTheChosenRepository) {
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(waitForLoad());
    sheet->chooseRepository("repo_infra");
    EXPECT_TRUE(sheet->linkButton().isEnabled());
    sheet->chooseProject("proj_atlas");
    EXPECT_TRUE(sheet->repositoryID().empty());
    ASSERT_TRUE(waitForLoad());
    EXPECT_TRUE(sheet->repositoryID().empty());
    EXPECT_FALSE(sheet->linkButton().isEnabled());
}

TEST_F(RepositoryLinkSheetTest, CancelClosesWithoutLinking) {
    sheet->chooseProject("proj_atlas");
    ASSERT_TRUE(waitForLoad());
    sheet->chooseRepository("repo_billing");
    sheet->reject();
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(selected().projectId.has_value());
}

TEST_F(RepositoryLinkSheetTest, WithASummaryTheBranchIsTheOneOfTheLastIndex) {
    index();
    repository->git({"checkout", "-q", "-b", "feature"});
    QCoro::waitFor(
        state->refreshRepositoryInformation(app::AppState::RepositoryRefreshPresentation::silent));
    ASSERT_EQ(selected().branch, "feature");
    EXPECT_EQ(sheet->branchLabel().text().toStdString(), "Current branch: main");
}

} // namespace
} // namespace qm::testing
