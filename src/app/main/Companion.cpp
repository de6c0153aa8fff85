/*
 * Turns the command line into options, prepares the process and ties the application state, the
 * windows and the vault broker together. prepareApplication() comes before the QApplication
 * exists, setIdentity() after it, then a Companion is made and launched. Launching opens a window
 * before the launch steps run on it, and stopping ends the broker before the state's work.
 */
#include "app/main/Companion.hpp"

#include "app/main/LaunchSteps.hpp"
#include "app/main/MallocThresholds.hpp"
#include "app/shell/MainWindow.hpp"
#include "look/Palette.hpp"
#include "vault/VaultRequestBroker.hpp"

#include <QApplication>
#include <QIcon>

namespace qm::launch {

const char* const usage = "usage: quillmere-companion [--server URL]\n"
                          "  --server  the workspace server's address to use\n";

LaunchOptions parseArguments(const QStringList& arguments) {
    LaunchOptions options;
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.showHelp = true;
        } else if (argument == QStringLiteral("--server")) {
            if (i + 1 >= arguments.size()) {
                options.error = "missing value after --server";
                return options;
            }
            // The increment consumes the value, so the loop does not read it as an option. Parsing
            // ends at the first error, and options read before it stay set.
            options.serverAddress = arguments[++i].toStdString();
        } else {
            options.error = "unknown option " + argument.toStdString();
            return options;
        }
    }
    return options;
}

void prepareApplication() {
    setMallocThresholds();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void setIdentity(QApplication& application) {
    QApplication::setApplicationName(QStringLiteral("QuillmereCompanion"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmere Companion"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere-companion"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillmere-companion.svg")));
    look::applyLightAppearance(application);
}

Companion::Companion(const LaunchOptions& options, app::AppStateServices services)
    : state_(std::move(services))
    , shell_(state_) {
    // Applied before a window is opened, so the first screen already works with the given address.
    if (options.serverAddress) {
        state_.updateServerAddress(*options.serverAddress);
    }
}

Companion::~Companion() {
    stop();
}

shell::MainWindow* Companion::launch() {
    // Owned here so that stop() can end it; a broker handed to the other overload stays with its
    // caller, and stop() leaves it alone.
    broker_ = std::make_unique<vault::VaultRequestBroker>();
    return launch(*broker_);
}

shell::MainWindow* Companion::openHandedOverWindow() {
    auto* window = shell_.openWindow();
    window->raise();
    window->activateWindow();
    return window;
}

void Companion::stop() {
    // The broker's destructor closes its port and joins its threads, which end at once.
    broker_.reset();
    state_.stopAllWork();
}

shell::MainWindow* Companion::launch(vault::VaultRequestBroker& broker) {
    auto* window = shell_.openWindow();
    runLaunchSteps(*window, broker);
    return window;
}

} // namespace qm::launch
