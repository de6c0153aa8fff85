#pragma once

// The screen of each workspace section, built anew each time its section is shown.

#include "app/shell/WorkspaceSection.hpp"

class QWidget;

namespace qm::app {
class AppState;
}

namespace qm::shell {

class CompanionShell;

// What a screen may use: the shared state and the window's application context.
struct ScreenContext {
    app::AppState& state;
    CompanionShell& shell;
};

// A screen factory: builds the screen with its initial values, owned by `parent`.
using ScreenFactory = QWidget* (*)(const ScreenContext& context, QWidget* parent);

QWidget* buildSectionScreen(WorkspaceSection section, const ScreenContext& context,
                            QWidget* parent);

} // namespace qm::shell
