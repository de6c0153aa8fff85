#pragma once

// The running application in the test process, put together as main() does (Companion and its
// launch steps), over a private home and the peers a road asks for; the QApplication and the
// event loop helpers are the shell tests' own. Each test is a process of
// its own, so the application's singletons (the shared vault, the autofill service) are too.

#include "app/main/Companion.hpp"
#include "app/shell/LoginView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/ShellFixture.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "state/ServerAddress.hpp"
#include "support/audio/PulseAudioServer.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/keyring/PrivateKeyring.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"
#include "support/x11/XvfbDisplay.hpp"
#include "vault/VaultRequestBroker.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::testing {

using namespace std::chrono_literals;

// The folder the user picks in the folder chooser, one answer per question.
class PickedFolders final : public app::FolderChooser {
public:
    std::optional<std::filesystem::path> chooseFolder(const QString&) override {
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::filesystem::path> answers;
};

// The peers beside the workspace server that a road needs.
struct Peers {
    bool desktop = false;
    bool sound = false;
    bool keyring = false;
};

// The shell tests' event loop helpers, with durations.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    return processEventsUntil(done, static_cast<int>(timeout.count()));
}

inline void processEventsFor(std::chrono::milliseconds time) {
    processEventsFor(static_cast<int>(time.count()));
}

template <class Widget>
Widget& child(const QObject& root, const char* name) {
    auto* found = root.findChild<Widget*>(QString::fromUtf8(name));
    if (found == nullptr) {
        throw std::logic_error(std::string("no child named ") + name);
    }
    return *found;
}

inline ServerOptions demoServer() {
    ServerOptions options;
    options.seed = demoWorkspace();
    return options;
}

class CompanionFixture : public ::testing::Test {
protected:
    explicit CompanionFixture(Peers peers = {}) {
        if (peers.desktop) {
            xvfb.emplace();
            display.emplace("DISPLAY", xvfb->name());
        }
        if (peers.sound) {
            sound.emplace();
        }
        if (peers.keyring) {
            keyring.emplace();
        }
        platform = peers.desktop ? "xcb" : "offscreen";
    }

    ~CompanionFixture() override {
        server.releaseHeld();
        quit();
    }

    // Starts the application as main() does; the window's start-up task has ended on return.
    shell::MainWindow& start() {
        makeApplication();
        broker = std::make_unique<vault::VaultRequestBroker>(
            vault::VaultRequestBrokerOptions{.port = 0, .queueFile = queueFile()});
        app::AppStateServices services;
        services.folderChooser = folders;
        services.webOpener = links;
        companion = std::make_unique<launch::Companion>(launch::LaunchOptions{}, services);
        auto* window = companion->launch(*broker);
        bool finished = false;
        QObject::connect(window, &shell::MainWindow::startupTaskFinished,
                         [&finished] { finished = true; });
        // With an address no request may go to, the task ends inside show(), before launch()
        // returns, so its signal cannot be seen here.
        const bool requestable = app::isRequestableServerAddress(state().serverAddress());
        EXPECT_TRUE(!requestable || processEventsUntil([&] { return finished; }))
            << state().errorMessage().value_or("");
        window->resize(1280, 800);
        return *window;
    }

    // Quits the application: its windows, shell and state go; the folders stay.
    void quit() {
        companion.reset();
        broker.reset();
        processEventsFor(20ms);
    }

    shell::MainWindow& restart() {
        quit();
        return start();
    }

    shell::MainWindow& window() const { return *companion->shell().windows().front(); }
    app::AppState& state() const { return companion->state(); }
    shell::WorkspaceView* workspace() const { return window().rootView().workspaceView(); }

    // Signs in through the sign-in screen's own fields and button.
    bool signIn() {
        auto* login = window().rootView().loginView();
        if (login == nullptr) {
            return false;
        }
        login->serverField().setText(QString::fromStdString(server.baseURL()));
        login->emailField().setText(QString::fromStdString(server.account().email));
        login->passwordField().setText(QString::fromStdString(server.account().password));
        login->signInButton().click();
        return processEventsUntil([&] { return workspace() != nullptr && !state().isLoading(); });
    }

    // Shows a section and returns its screen.
    template <class Screen>
    Screen& show(shell::WorkspaceSection section) {
        workspace()->setSection(section);
        processEventsUntil([&] { return qobject_cast<Screen*>(workspace()->screen()) != nullptr; });
        auto* screen = qobject_cast<Screen*>(workspace()->screen());
        if (screen == nullptr) {
            throw std::logic_error("the section did not show its screen");
        }
        processEventsFor(20ms);
        return *screen;
    }

    std::vector<RecordedRequest> requestsTo(const std::string& method,
                                            const std::string& path) const {
        auto all = server.requests();
        std::erase_if(all, [&](const auto& request) {
            return request.method != method || request.path != path;
        });
        return all;
    }

    bool waitForRequests(const std::string& method, const std::string& path, std::size_t count) {
        return processEventsUntil([&] { return requestsTo(method, path).size() >= count; });
    }

    json::Value lastBody(const std::string& method, const std::string& path) const {
        const auto sent = requestsTo(method, path);
        if (sent.empty()) {
            throw std::logic_error("nothing was sent to " + path);
        }
        return json::parse(sent.back().body);
    }

    std::filesystem::path appData() const { return home.path() / "data" / "QuillmereCompanion"; }
    std::filesystem::path queueFile() const { return appData() / "vault-access-requests.json"; }
    std::filesystem::path settingsFile() const {
        return home.path() / "config" / "QuillmereCompanion" / "QuillmereCompanion.ini";
    }

    TempFolder home{"qm-e2e"};
    ScopedVariable homeVariable{"HOME", home.path().string()};
    ScopedVariable configHome{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    ScopedVariable dataHome{"XDG_DATA_HOME", (home.path() / "data").string()};
    ScopedVariable cacheHome{"XDG_CACHE_HOME", (home.path() / "cache").string()};
    FakeWorkspaceServer server{demoServer()};
    std::optional<XvfbDisplay> xvfb;
    std::optional<ScopedVariable> display;
    std::optional<PulseAudioServer> sound;
    std::optional<PrivateKeyring> keyring;
    std::shared_ptr<PickedFolders> folders = std::make_shared<PickedFolders>();
    std::shared_ptr<OpenedPages> links = std::make_shared<OpenedPages>();
    std::unique_ptr<vault::VaultRequestBroker> broker;
    std::unique_ptr<launch::Companion> companion;

private:
    void makeApplication() {
        const bool made = applicationSlot() != nullptr;
        auto& application = guiApplication(platform, xvfb ? xvfb->name() : std::string());
        if (!made) {
            launch::setIdentity(application);
        }
    }

    const char* platform = "offscreen";
};

} // namespace qm::testing
