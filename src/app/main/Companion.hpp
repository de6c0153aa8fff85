#pragma once

// The running application, put together once: its identity and look, the one application
// state, the shell of windows, the first window and the launch steps. main() and the tools that
// drive the real application (the start-up benchmark, the screenshot driver) share it.

#include "app/shell/CompanionShell.hpp"
#include "state/AppState.hpp"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class QApplication;

namespace qm::vault {
class VaultRequestBroker;
}

namespace qm::launch {

struct LaunchOptions {
    // --server URL: the server address to use (stored like a typed one).
    std::optional<std::string> serverAddress;
    bool showHelp = false;
    // A text saying what was wrong with the arguments.
    std::optional<std::string> error;
};

LaunchOptions parseArguments(const QStringList& arguments);
extern const char* const usage;

// What must be set before the application object is made and before any thread: the
// allocator's thresholds (MallocThresholds.hpp), and what Qt reads only when the application
// object is made (the web engine, loaded when the Web section first shows a page, shares the
// application's OpenGL context).
void prepareApplication();

// Name, organization, desktop file name and icon, so settings and the window manager see one
// identity; the light look.
void setIdentity(QApplication& application);

class Companion {
public:
    // `services` as AppState takes them (tests hand in their folder chooser and web opener).
    explicit Companion(const LaunchOptions& options, app::AppStateServices services = {});
    // Stops all work first (stop()): nothing in flight is awaited.
    ~Companion();
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    app::AppState& state() { return state_; }
    shell::CompanionShell& shell() { return shell_; }

    // Opens the first window and runs the launch steps with the application's one broker,
    // which this object owns so that quitting can close its port at once.
    shell::MainWindow* launch();
    // The same with another broker (tests: one on a free port).
    shell::MainWindow* launch(vault::VaultRequestBroker& broker);

    // A later launch on the same data handed over to this one: a new window, as File → New
    // Window opens, brought to the front.
    shell::MainWindow* openHandedOverWindow();

    // Quitting: stops the broker that launch() started, every client request and the index
    // work. Called when the last window has closed; idempotent.
    void stop();

private:
    std::unique_ptr<vault::VaultRequestBroker> broker_;
    app::AppState state_;
    shell::CompanionShell shell_;
};

} // namespace qm::launch
