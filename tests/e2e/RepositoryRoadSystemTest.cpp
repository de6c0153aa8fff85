// The repository road of the whole application: a throw-away Git checkout connected through
// the folder chooser, indexed, checked by the self-check on the Index Diagnostics screen and
// linked to the workspace project whose repository has the same remote; then the application
// is quit and started again on the same folders, and the connection, its selection and its
// diagnostics are there.

#include "CompanionFixture.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "support/git/GitFixture.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

class RepositoryRoadSystemTest : public CompanionFixture {
protected:
    RepositoryRoadSystemTest() {
        checkout.write("src/billing.ts", "import { helper } from './helper';\n"
                                         "export function bill() { return helper(); }\n");
        checkout.write("src/helper.ts", "export function helper() { return 1; }\n");
        checkout.write(".env", "SECRET=1\n");
        checkout.commitAll("first");
        checkout.addRemote("origin", "git@example.com:acme/billing-services.git");
        server.setRepositories("proj_atlas",
                               {{{"id", "repo_billing"},
                                 {"name", "billing-services"},
                                 {"provider", "GITHUB"},
                                 {"remoteUrl", "https://example.com/acme/billing-services.git"},
                                 {"isPrimary", true}}});
    }

    bool idle() {
        return processEventsUntil(
            [&] { return !state().isIndexing() && !state().isRefreshingRepositoryInformation(); },
            30s);
    }

    static std::string label(const QWidget* root, const char* name) {
        const auto* found = root ? root->findChild<QLabel*>(QString::fromUtf8(name)) : nullptr;
        return found ? found->text().toStdString() : std::string("<none>");
    }

    GitFixture checkout;
};

TEST_F(RepositoryRoadSystemTest, ConnectIndexSelfCheckLinkAndRestart) {
    start();
    ASSERT_TRUE(signIn());

    // Connect the checkout through the screen's button and the folder chooser.
    auto* repository = &show<screens::RepositoryView>(WorkspaceSection::repository);
    folders->answers.push_back(checkout.root());
    child<QAbstractButton>(*repository, "addRepository").click();
    ASSERT_TRUE(processEventsUntil([&] { return state().repositoryConnections().size() == 1; }));
    ASSERT_TRUE(idle());
    repository = qobject_cast<screens::RepositoryView*>(workspace()->screen());
    ASSERT_NE(repository, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return repository->detail() != nullptr; }));
    const auto connection = state().repositoryConnections().front();
    EXPECT_EQ(state().selectedRepositoryID(), connection.id);

    // Index it.
    child<QPushButton>(*repository->detail(), "startIndexing").click();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(state().lastSuccessfulRepositorySummary().has_value());
    const auto summary = *state().lastSuccessfulRepositorySummary();
    EXPECT_GE(summary.files, 2u);
    ASSERT_TRUE(processEventsUntil([&] {
        return label(repository->detail(), "metric:Files") == std::to_string(summary.files);
    }));
    EXPECT_EQ(label(repository->detail(), "metric:Excluded"), std::to_string(summary.exclusions));

    // The self-check on the Index Diagnostics screen.
    auto& diagnostics = show<screens::IndexDiagnosticsView>(WorkspaceSection::indexDiagnostics);
    ASSERT_TRUE(processEventsUntil([&] { return diagnostics.selfCheckAction().isEnabled(); }));
    diagnostics.selfCheckAction().trigger();
    ASSERT_TRUE(processEventsUntil([&] { return diagnostics.alert() != nullptr; }, 20s));
    QMessageBox& alert = *diagnostics.alert();
    const auto verdict = alert.text().toStdString();
    EXPECT_EQ(verdict, "PASS");
    alert.buttons().front()->click();

    // Link it to the project whose repository has the same remote.
    repository = &show<screens::RepositoryView>(WorkspaceSection::repository);
    ASSERT_TRUE(processEventsUntil([&] { return repository->manageMenu() != nullptr; }));
    repository->manageMenu()->actions().at(0)->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return repository->linkSheet() != nullptr; }));
    auto& link = *repository->linkSheet();
    auto* sheet = &link;
    sheet->projectPicker().setCurrentIndex(sheet->projectPicker().findData("proj_atlas"));
    ASSERT_TRUE(processEventsUntil(
        [&] { return sheet->loadState() == screens::RepositoryLinkSheet::LoadState::loaded; }));
    EXPECT_EQ(requestsTo("GET", "/api/projects/proj_atlas/repositories").size(), 1u);
    // The only repository is picked at once, and it matches.
    EXPECT_EQ(sheet->matchLabel().text().toStdString(), "Repository match confirmed.");
    ASSERT_TRUE(sheet->linkButton().isEnabled());
    sheet->linkButton().click();
    ASSERT_TRUE(processEventsUntil(
        [&] { return state().repositoryConnections().front().projectId.has_value(); }));
    ASSERT_TRUE(idle());
    const auto linked = state().repositoryConnections().front();
    EXPECT_EQ(linked.projectId, "proj_atlas");
    EXPECT_EQ(linked.projectRepositoryId, "repo_billing");
    EXPECT_EQ(linked.backendRepositoryRemote, "https://example.com/acme/billing-services.git");

    // Quit and start again: the connection, the selection and the last index are there.
    restart();
    ASSERT_EQ(state().repositoryConnections().size(), 1u);
    // The launch reads the checkout's facts again, which stamps the connection anew.
    auto reloaded = state().repositoryConnections().front();
    EXPECT_GE(reloaded.updatedAt, linked.updatedAt);
    reloaded.updatedAt = linked.updatedAt;
    EXPECT_EQ(reloaded, linked);
    EXPECT_EQ(state().selectedRepositoryID(), connection.id);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(idle());
    ASSERT_TRUE(processEventsUntil([&] { return state().repositorySnapshot().has_value(); }));
    EXPECT_EQ(state().repositorySnapshot()->files.size(), summary.files);
    auto& again = show<screens::IndexDiagnosticsView>(WorkspaceSection::indexDiagnostics);
    EXPECT_EQ(again.findChild<QWidget*>(QStringLiteral("noDiagnostics")), nullptr);
}

} // namespace
} // namespace qm::testing
