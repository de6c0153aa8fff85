#pragma once

// What the shell's widget tests stand on: one QApplication for the process, private config,
// data and cache folders, the fake workspace server with the demo workspace, an application
// state on a recording web opener, and the shell of windows.

#include "app/shell/CompanionShell.hpp"
#include "app/shell/LoginView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "state/AppState.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/qt/EventLoopWait.hpp"
#include "support/qt/QtTestApplication.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

// The QApplication is support/qt's guiApplication(): it goes when the tests end, before the exit
// handlers, since WebEngine's shared GL context must not outlive the thread storage it is
// destroyed with.

// Runs the event loop until `done` holds or `milliseconds` pass.
inline bool processEventsUntil(const std::function<bool()>& done, int milliseconds = 8000) {
    return runEventLoopUntil(done, std::chrono::milliseconds(milliseconds),
                             {.runDeferredDeletes = true, .pause = std::chrono::milliseconds(2)});
}

inline void processEventsFor(int milliseconds) {
    processEventsUntil([] { return false; }, milliseconds);
}

class OpenedPages final : public app::WebOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url.toString().toStdString()); }
    std::vector<std::string> opened;
};

inline ServerOptions demoServerOptions() {
    ServerOptions options;
    options.seed = demoWorkspace();
    return options;
}

class ShellFixture {
public:
    explicit ShellFixture(ServerOptions options = demoServerOptions())
        : server(std::move(options)) {
        pages = std::make_shared<OpenedPages>();
        app::AppStateServices services;
        services.settings = std::make_shared<app::Settings>(
            QString::fromStdString((folder.path() / "config" / "settings.ini").string()));
        services.webOpener = pages;
        state = std::make_unique<app::AppState>(std::move(services));
        state->updateServerAddress(server.baseURL());
        shell = std::make_unique<shell::CompanionShell>(*state);
    }

    ~ShellFixture() {
        shell.reset();
        state.reset();
    }

    // A new window, once its start-up task has ended: a successful health check clears the
    // state's message, so a test that wants to see one waits for it first.
    shell::MainWindow& openWindow() {
        auto* window = shell->openWindow();
        bool finished = false;
        QObject::connect(window, &shell::MainWindow::startupTaskFinished,
                         [&finished] { finished = true; });
        EXPECT_TRUE(processEventsUntil([&] { return finished; }));
        return *window;
    }

    // Signs in through the sign-in screen's own fields and button.
    bool signIn(shell::MainWindow& window) {
        auto* login = window.rootView().loginView();
        if (!login) {
            return false;
        }
        login->serverField().setText(QString::fromStdString(server.baseURL()));
        login->emailField().setText(QString::fromStdString(server.account().email));
        login->passwordField().setText(QString::fromStdString(server.account().password));
        login->signInButton().click();
        return processEventsUntil(
            [&] { return window.rootView().workspaceView() != nullptr && !state->isLoading(); });
    }

    std::size_t requestsTo(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.path == path ? 1u : 0u;
        }
        return count;
    }

    TempFolder folder{"qm-shell"};
    ScopedVariable configHome{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    ScopedVariable dataHome{"XDG_DATA_HOME", (folder.path() / "data").string()};
    ScopedVariable cacheHome{"XDG_CACHE_HOME", (folder.path() / "cache").string()};
    FakeWorkspaceServer server;
    std::shared_ptr<OpenedPages> pages;
    std::unique_ptr<app::AppState> state;
    std::unique_ptr<shell::CompanionShell> shell;
};

} // namespace qm::testing
