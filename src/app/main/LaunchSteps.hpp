#pragma once

// What runs once when launching has finished: bring the first window to the front, start the
// autofill service's tracking of the active application, start the local request broker.

class QWidget;

namespace qm::launch {

void runLaunchSteps(QWidget& firstWindow);

} // namespace qm::launch
