#include "app/main/LaunchSteps.hpp"

#include "vault/VaultRequestBroker.hpp"

#include <QWidget>

namespace qm::launch {

namespace {

// The autofill service's tracking of the active application starts here once the vault's
// autofill service exists; until then there is nothing to start.
void startAutofillTracking() {}

} // namespace

void runLaunchSteps(QWidget& firstWindow) {
    firstWindow.raise();
    firstWindow.activateWindow();
    startAutofillTracking();
    // Never throws; a broker that cannot listen prints its own line and the app runs on.
    vault::VaultRequestBroker::shared().start();
}

} // namespace qm::launch
