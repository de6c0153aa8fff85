#include "app/main/LaunchSteps.hpp"

#include "vault/VaultRequestBroker.hpp"
#include "vault/autofill/AutofillService.hpp"

#include <QWidget>

namespace qm::launch {

void runLaunchSteps(QWidget& firstWindow) {
    runLaunchSteps(firstWindow, vault::VaultRequestBroker::shared());
}

void runLaunchSteps(QWidget& firstWindow, vault::VaultRequestBroker& broker) {
    firstWindow.raise();
    firstWindow.activateWindow();
    // Never fails: without an X11 desktop nothing is remembered and a fill says so.
    vault::AutofillService::shared().startTracking();
    // Never throws; a broker that cannot listen prints its own line and the app runs on.
    broker.start();
}

} // namespace qm::launch
