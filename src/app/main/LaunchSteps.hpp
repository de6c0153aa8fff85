#pragma once

// What runs once when launching has finished: bring the first window to the front, start the
// autofill service's tracking of the active application, start the local request broker.

class QWidget;

namespace qm::vault {
class VaultRequestBroker;
}

namespace qm::launch {

void runLaunchSteps(QWidget& firstWindow);
// The same with another broker than the application's one (tests: one on a free port).
void runLaunchSteps(QWidget& firstWindow, vault::VaultRequestBroker& broker);

} // namespace qm::launch
