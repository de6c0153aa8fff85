#pragma once

// What every application-state test stands on: a QCoreApplication, private data and settings
// folders, and seams that answer as the test says. Coroutines are driven to their end with
// QCoro::waitFor, which runs the event loop meanwhile.

#include "state/AppState.hpp"
#include "state/ChosenFolders.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/qt/CoreTestApplication.hpp"
#include "support/qt/EventLoopWait.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qm::testing {

inline QCoreApplication& application() {
    return coreApplication();
}

// Runs the event loop until `done` holds or five seconds pass.
inline bool processEventsUntil(const std::function<bool()>& done) {
    return runEventLoopUntil(done, std::chrono::seconds(5),
                             {.pause = std::chrono::milliseconds(0)});
}

class OpenedPages final : public app::WebOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url.toString().toStdString()); }
    std::vector<std::string> opened;
};

// Time moves only when the test says.
class ManualClock final : public app::Clock {
public:
    std::chrono::steady_clock::time_point now() override { return current; }
    std::chrono::steady_clock::time_point current{};
};

// Folder access as a sandbox would grant it, with a hook for what happens on start.
class ScriptedAccess final : public bookmarks::FolderAccess {
public:
    bool startAccessing(const std::string& folder) override {
        started.push_back(folder);
        return onStart ? onStart(folder) : true;
    }
    void stopAccessing(const std::string& folder) override { stopped.push_back(folder); }

    std::function<bool(const std::string&)> onStart;
    std::vector<std::string> started;
    std::vector<std::string> stopped;
};

class StateFixture : public ::testing::Test {
protected:
    StateFixture() {
        application();
        chooser = std::make_shared<ChosenFolders>();
        pages = std::make_shared<OpenedPages>();
        clock = std::make_shared<ManualClock>();
        access = std::make_shared<ScriptedAccess>();
        settings = std::make_shared<app::Settings>(
            QString::fromStdString((folder.path() / "config" / "settings.ini").string()));
    }

    std::unique_ptr<app::AppState> makeState() {
        app::AppStateServices services;
        services.settings = settings;
        services.folderChooser = chooser;
        services.webOpener = pages;
        services.clock = clock;
        services.folderAccess = access;
        return std::make_unique<app::AppState>(std::move(services));
    }

    // The store the state reads, over the same data folder.
    static index::RepositoryIndexStore store() { return index::RepositoryIndexStore{}; }

    TempFolder folder{"qm-app-state"};
    ScopedVariable dataHome{"XDG_DATA_HOME", (folder.path() / "data").string()};
    ScopedVariable sandbox{index::sandboxContainerVariable, std::nullopt};
    std::shared_ptr<ChosenFolders> chooser;
    std::shared_ptr<OpenedPages> pages;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<ScriptedAccess> access;
    std::shared_ptr<app::Settings> settings;
};

} // namespace qm::testing
