#pragma once

// What the repository screens' widget tests stand on: one offscreen QApplication, private
// config and data folders, a real application state on a scripted folder chooser, the fake
// workspace server with the demo workspace, and throw-away Git repositories to connect.

#include "look/Palette.hpp"
#include "repository_index/RepositoryIndexStore.hpp"
#include "screens/repository/ValueText.hpp"
#include "state/AppState.hpp"
#include "state/ChosenFolders.hpp"
#include "support/git/GitFixture.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/qt/EventLoopWait.hpp"
#include "support/qt/QtTestApplication.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

// Runs the event loop until `done` holds or `milliseconds` pass.
inline bool processEventsUntil(const std::function<bool()>& done, int milliseconds = 15000) {
    return runEventLoopUntil(done, std::chrono::milliseconds(milliseconds));
}

inline void processEventsFor(int milliseconds) {
    processEventsUntil([] { return false; }, milliseconds);
}

// A checkout with a little source to index.
inline std::unique_ptr<GitFixture> makeRepository(const std::string& name) {
    auto repository = std::make_unique<GitFixture>();
    repository->write("src/" + name + ".ts", "import { helper } from './helper';\n"
                                             "export function " +
                                                 name +
                                                 "() { return helper(); }\n"
                                                 "export class " +
                                                 name + "Model {}\n");
    repository->write("src/helper.ts", "export function helper() { return 1; }\n");
    repository->write("README.md", "# " + name + "\n");
    repository->write(".env", "SECRET=1\n");
    repository->commitAll("first");
    return repository;
}

// The text of the first label or value named `name` below `root`; "<none>" when there is none.
inline std::string labelText(const QWidget* root, const QString& name) {
    if (const auto* label = root ? root->findChild<QLabel*>(name) : nullptr) {
        return label->text().toStdString();
    }
    const auto* value = root ? root->findChild<screens::ValueText*>(name) : nullptr;
    return value ? value->text().toStdString() : std::string("<none>");
}

class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() {
        // The look the application runs with, so colours and sizes are the user's.
        look::applyLightAppearance(guiApplication());
        chooser = std::make_shared<ChosenFolders>();
        ServerOptions options;
        options.seed = demoWorkspace();
        server = std::make_unique<FakeWorkspaceServer>(std::move(options));
        app::AppStateServices services;
        services.settings = std::make_shared<app::Settings>(
            QString::fromStdString((folder.path() / "config" / "settings.ini").string()));
        services.folderChooser = chooser;
        state = std::make_unique<app::AppState>(std::move(services));
    }

    ~ScreenFixture() override {
        state.reset();
        server.reset();
    }

    // Connects the folder through the chooser; returns the new connection's id.
    std::string connect(const std::filesystem::path& root) {
        chooser->answers.push_back(root);
        QCoro::waitFor(state->chooseRepository());
        EXPECT_FALSE(state->errorMessage().has_value()) << *state->errorMessage();
        return state->selectedRepositoryID().value_or("");
    }

    void index(bool forceFull = false) {
        QCoro::waitFor(state->indexRepository(forceFull));
        ASSERT_FALSE(state->errorMessage().has_value()) << *state->errorMessage();
    }

    // Signs in to the fake server and fetches the workspace.
    void signIn() {
        state->updateServerAddress(server->baseURL());
        state->saveEmail(server->account().email);
        QCoro::waitFor(state->signIn(server->account().password));
        ASSERT_TRUE(state->isAuthenticated());
        if (state->projects().empty()) {
            QCoro::waitFor(state->refreshAll());
        }
        ASSERT_FALSE(state->projects().empty());
    }

    // Stores `snapshot` as the selected connection's diagnostics and selects it again, so the
    // state holds it as it would after a run.
    void holdSnapshot(const index::RepositoryIndexSnapshot& snapshot) {
        index::RepositoryIndexStore{}.saveDiagnostics(snapshot, *state->repositoryAuthorization());
        state->selectRepository(*state->selectedRepositoryID());
        ASSERT_TRUE(state->repositorySnapshot().has_value());
    }

    TempFolder folder{"qm-repository-screens"};
    ScopedVariable configHome{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    ScopedVariable dataHome{"XDG_DATA_HOME", (folder.path() / "data").string()};
    ScopedVariable sandbox{index::sandboxContainerVariable, std::nullopt};
    std::shared_ptr<ChosenFolders> chooser;
    std::unique_ptr<FakeWorkspaceServer> server;
    std::unique_ptr<app::AppState> state;
};

} // namespace qm::testing
