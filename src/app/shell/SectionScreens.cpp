/*
 * Maps a section to a function that builds its screen, then calls that function with the context
 * and the parent widget. The functions are plain pointers with one shared signature, so the choice
 * of screen holds no state and a new widget results from each call. Sections without a screen of
 * their own get a page that shows just their name.
 */
#include "app/shell/SectionScreens.hpp"

#include "app/look/Palette.hpp"
#include "app/look/TextStyles.hpp"
#include "app/shell/OverviewView.hpp"
#include "app/shell/WebWorkspaceView.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace qm::shell {

namespace {

// A factory's signature has no room for the section, so it is fixed at compile time: each
// instantiation is a separate function whose address fits ScreenFactory.
template <WorkspaceSection section>
QWidget* placeholder(const ScreenContext&, QWidget* parent) {
    return buildPlaceholderScreen(section, parent);
}

QWidget* overview(const ScreenContext& context, QWidget* parent) {
    return new OverviewView(context.state, parent);
}

QWidget* web(const ScreenContext& context, QWidget* parent) {
    return new WebWorkspaceView(context.state, context.shell, QStringLiteral("/dashboard"), parent);
}

// One line per section, in sidebar order.
ScreenFactory factory(WorkspaceSection section) {
    // There is no default case, so a compiler that checks enum switches can point out a section
    // added without a line here.
    switch (section) {
    case WorkspaceSection::overview:
        return overview;
    case WorkspaceSection::projects:
        return placeholder<WorkspaceSection::projects>;
    case WorkspaceSection::voiceMeetings:
        // Captures nothing, which is what lets the lambda convert to a plain function pointer; the
        // state has to come in through the context.
        return [](const ScreenContext& context, QWidget* parent) -> QWidget* {
            return voice::buildVoiceMeetingScreen(context.state, parent);
        };
    case WorkspaceSection::capture:
        return placeholder<WorkspaceSection::capture>;
    case WorkspaceSection::vault:
        return placeholder<WorkspaceSection::vault>;
    case WorkspaceSection::ask:
        return placeholder<WorkspaceSection::ask>;
    case WorkspaceSection::tasks:
        return placeholder<WorkspaceSection::tasks>;
    case WorkspaceSection::repository:
        return placeholder<WorkspaceSection::repository>;
    case WorkspaceSection::indexDiagnostics:
        return placeholder<WorkspaceSection::indexDiagnostics>;
    case WorkspaceSection::web:
        return web;
    }
    // Reached only by a value outside the listed sections, such as one cast from a bad number; the
    // caller still gets a function it can call.
    return overview;
}

} // namespace

QWidget* buildSectionScreen(WorkspaceSection section, const ScreenContext& context,
                            QWidget* parent) {
    return factory(section)(context, parent);
}

QWidget* buildPlaceholderScreen(WorkspaceSection section, QWidget* parent) {
    auto* page = new QWidget(parent);
    look::usePaperBackground(*page);
    auto* layout = new QVBoxLayout(page);
    const auto title = rawValue(section);
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating zero after the title.
    auto* label = look::plainLabel(
        QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
        look::textFont(look::TextStyle::title2, QFont::Bold), look::secondaryText(), page);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    layout->addWidget(label, 0, Qt::AlignCenter);
    return page;
}

} // namespace qm::shell
