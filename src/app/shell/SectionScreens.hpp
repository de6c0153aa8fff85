#pragma once

// The screen of each workspace section, built anew each time its section is shown.

#include "app/shell/WorkspaceSection.hpp"

#include <QList>

class QAction;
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

// A section's screen and what it offers the window's toolbar: actions the screen owns, shown in
// the window's toolbar while the screen is (the screens keep no toolbar of their own, so every
// screen starts at the same height under the one toolbar).
struct SectionScreen {
    QWidget* widget = nullptr;
    QList<QAction*> toolbarItems;
};

// A screen factory: builds the screen with its initial values, owned by `parent`.
using ScreenFactory = SectionScreen (*)(const ScreenContext& context, QWidget* parent);

SectionScreen buildSectionScreen(WorkspaceSection section, const ScreenContext& context,
                                 QWidget* parent);

} // namespace qm::shell
