// The Repository screen inside the real workspace window: its "Index diagnostics" button
// switches the window to the Index Diagnostics section.

#include "app/shell/CompanionShell.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "screens/repository/ScreenFixture.hpp"

#include <QPushButton>

namespace qm::testing {
namespace {

// Opens the window on a connected repository, clicks the button by its object name and follows the
// switch through the event loop. The fixture adds nothing to ScreenFixture beyond a suite name of
// its own.
class SectionSwitchTest : public ScreenFixture {};

TEST_F(SectionSwitchTest, IndexDiagnosticsOpensItsSection) {
    const auto repository = makeRepository("alpha");
    connect(repository->root());
    shell::CompanionShell companion(*state);
    shell::WorkspaceView window(companion, shell::WorkspaceSection::repository);
    window.resize(1400, 900);
    window.show();
    auto* screen = qobject_cast<screens::RepositoryView*>(window.screen());
    ASSERT_NE(screen, nullptr);
    auto* button = screen->detail()->findChild<QPushButton*>(QStringLiteral("indexDiagnostics"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(processEventsUntil(
        [&] { return window.section() == shell::WorkspaceSection::indexDiagnostics; }));
    // The section value alone would not prove the switch; the screen held by the window must have
    // been replaced too.
    EXPECT_NE(qobject_cast<screens::IndexDiagnosticsView*>(window.screen()), nullptr);
    // Lets a running refresh finish before the window, the companion and the repository are
    // destroyed at the end of the test.
    processEventsUntil([&] { return !state->isRefreshingRepositoryInformation(); });
}

} // namespace
} // namespace qm::testing
