/*
 * Turns a workspace section into a freshly built screen through a table of plain functions.
 * buildSectionScreen() asks factory() for the section's function and calls it at once, so nothing
 * is cached between two showings. Each function hands the new screen its parent and returns it
 * with the actions the window should put in its toolbar; only Projects and Index diagnostics offer
 * one. The repository screen also needs a way back into the window, which it gets by a queued call
 * that searches the parents for the WorkspaceView.
 */
#include "app/shell/SectionScreens.hpp"

#include "app/shell/OverviewView.hpp"
#include "app/shell/WebWorkspaceView.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "screens/workspace/WorkspaceScreens.hpp"
#include "vault/ui/VaultView.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

namespace qm::shell {

namespace {

SectionScreen overview(const ScreenContext& context, QWidget* parent) {
    return {new OverviewView(context.state, parent), {}};
}

// "Index diagnostics" on the Repository screen switches the window's section, once the click
// that asked for it has returned (the switch destroys the screen).
SectionScreen repository(const ScreenContext& context, QWidget* parent) {
    auto* screen = new screens::RepositoryView(context.state, parent);
    // The parent, not the screen, is the context: the queued call is dropped if the parent is
    // destroyed first, yet does not depend on the screen that is about to go.
    QObject::connect(
        screen, &screens::RepositoryView::indexDiagnosticsRequested, parent,
        [parent] {
            // The parent is only a holder inside the window, so the walk climbs from it until a
            // WorkspaceView turns up. With none above, the request does nothing.
            for (QObject* at = parent; at; at = at->parent()) {
                if (auto* workspace = qobject_cast<WorkspaceView*>(at)) {
                    workspace->setSection(WorkspaceSection::indexDiagnostics);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
    return {screen, {}};
}

SectionScreen indexDiagnostics(const ScreenContext& context, QWidget* parent) {
    auto* screen = new screens::IndexDiagnosticsView(context.state, parent);
    // The action belongs to the screen, so the pointer is good only as long as the screen lives.
    return {screen, {&screen->selfCheckAction()}};
}

SectionScreen web(const ScreenContext& context, QWidget* parent) {
    // The path is just the text the page field starts with; the user can edit it there.
    return {
        new WebWorkspaceView(context.state, context.shell, QStringLiteral("/dashboard"), parent),
        {}};
}

// One line per section, in sidebar order.
ScreenFactory factory(WorkspaceSection section) {
    // No default case, so a compiler can warn when a new section has no line here.
    switch (section) {
    case WorkspaceSection::overview:
        return overview;
    case WorkspaceSection::projects:
        // The lambdas capture nothing, which is what lets them convert to the plain function
        // pointer ScreenFactory.
        return [](const ScreenContext& c, QWidget* p) -> SectionScreen {
            auto* screen = new screens::ProjectsView(c.state, p);
            return {screen, {&screen->newProjectAction()}};
        };
    case WorkspaceSection::voiceMeetings:
        return [](const ScreenContext& context, QWidget* parent) -> SectionScreen {
            return {voice::buildVoiceMeetingScreen(context.state, parent), {}};
        };
    case WorkspaceSection::capture:
        return [](const ScreenContext& c, QWidget* p) -> SectionScreen {
            return {new screens::CaptureView(c.state, p), {}};
        };
    case WorkspaceSection::vault:
        // The one screen that takes nothing from the context.
        return [](const ScreenContext&, QWidget* parent) -> SectionScreen {
            return {new vault::VaultView(parent), {}};
        };
    case WorkspaceSection::ask:
        return [](const ScreenContext& c, QWidget* p) -> SectionScreen {
            return {new screens::AskView(c.state, p), {}};
        };
    case WorkspaceSection::tasks:
        return [](const ScreenContext& c, QWidget* p) -> SectionScreen {
            return {new screens::TasksView(c.state, p), {}};
        };
    case WorkspaceSection::repository:
        return repository;
    case WorkspaceSection::indexDiagnostics:
        return indexDiagnostics;
    case WorkspaceSection::web:
        return web;
    }
    // Reached only by a value outside the enumeration.
    return overview;
}

} // namespace

SectionScreen buildSectionScreen(WorkspaceSection section, const ScreenContext& context,
                                 QWidget* parent) {
    return factory(section)(context, parent);
}

} // namespace qm::shell
