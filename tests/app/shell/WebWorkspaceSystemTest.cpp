// The embedded web workspace and the menu's web command on a real X display (a private Xvfb).

#include "ShellFixture.hpp"
#include "app/shell/WebWorkspaceView.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

// Fixture for the web section and the menu's web command. The X display and the application are
// set up once for the suite, while each test opens and signs in its own window.
class WebWorkspaceTest : public ::testing::Test, public ShellFixture {
protected:
    static void SetUpTestSuite() {
        // Static, so the display stays up after this function returns; the application below
        // connects to it by name and needs it for as long as it runs.
        static XvfbDisplay display(XvfbOptions{.windowManager = false});
        // Software rendering: Xvfb has no GPU.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        // The application comes last because the web engine takes its flags from the environment
        // when it starts, so setting them later would have no effect.
        guiApplication("xcb", display.name());
    }

    // Switches the section first, then casts whatever screen the workspace now shows. The result
    // is null when that screen is of another type, so callers assert on it.
    shell::WebWorkspaceView* openWebSection(shell::MainWindow& window) {
        auto* workspace = window.rootView().workspaceView();
        workspace->setSection(WorkspaceSection::web);
        return qobject_cast<shell::WebWorkspaceView*>(workspace->screen());
    }
};

TEST_F(WebWorkspaceTest, LoadsThePageTheServerServesWithoutTheCompanionsSession) {
    server.scriptAlways("GET", "/dashboard",
                        ScriptedAnswer::raw(200,
                                            "<html><head><title>Workspace dashboard</title></head>"
                                            "<body>Dashboard</body></html>",
                                            "text/html"));
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    // Signing in alone creates no web profile; it appears once the web section is opened below.
    EXPECT_FALSE(shell->hasWebProfile());

    auto* web = openWebSection(window);
    ASSERT_NE(web, nullptr);
    auto* view = qobject_cast<QWebEngineView*>(web->webView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(shell->hasWebProfile());
    auto* profile = qobject_cast<QWebEngineProfile*>(shell->webProfile());
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->storageName(), QStringLiteral("QuillmereCompanion"));
    EXPECT_EQ(view->page()->profile(), profile);
    // The page loads asynchronously, so its scripted title is the sign that the server's answer
    // was really shown.
    ASSERT_TRUE(processEventsUntil(
        [&] { return view->title() == QStringLiteral("Workspace dashboard"); }, 30000));

    // Without this flag the cookie check would pass even if no request for the dashboard had
    // arrived.
    bool sawDashboard = false;
    for (const auto& request : server.requests()) {
        if (request.path == "/dashboard") {
            sawDashboard = true;
            // A request without a cookie header reads as empty text and so passes.
            const auto cookie = request.header("Cookie").value_or("");
            EXPECT_EQ(cookie.find("zuvo_session"), std::string::npos);
        }
    }
    EXPECT_TRUE(sawDashboard);

    // A change of the state that leaves the address as it is loads nothing again.
    QSignalSpy loads(web, &shell::WebWorkspaceView::loadRequested);
    state->setErrorMessage("x");
    state->setErrorMessage(std::nullopt);
    EXPECT_EQ(loads.count(), 0);

    // Each path that changes the composed address loads it; slashes at the ends do not count.
    web->pathField().setText(QStringLiteral("dashboard/"));
    // "dashboard/" trims to the path that is already loaded, so the composed address is unchanged.
    EXPECT_EQ(loads.count(), 0);
    web->pathField().setText(QStringLiteral("/projects/p1/"));
    ASSERT_EQ(loads.count(), 1);
    EXPECT_EQ(loads.front().front().toUrl().toString().toStdString(),
              server.baseURL() + "/projects/p1");
}

TEST_F(WebWorkspaceTest, AnAddressThatIsNoURLShowsTheNoticeAndOpensNothing) {
    auto& window = openWindow();
    ASSERT_TRUE(signIn(window));
    // The space in the host makes the address unparsable. It is set before the section opens, so
    // no valid address is ever loaded.
    state->updateServerAddress("http://exa mple");
    auto* web = openWebSection(window);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->webView(), nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return web->notice().isVisible(); }));
    web->openInBrowserButton().click();
    EXPECT_TRUE(pages->opened.empty());
}

TEST_F(WebWorkspaceTest, OpenWebWorkspaceHandsTheDashboardToTheOpener) {
    auto& window = openWindow();
    window.activateWindow();
    // Qt delivers window shortcuts only to the active window, so the key press has to wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(pages->opened.size(), 1u);
    EXPECT_EQ(pages->opened.front(), server.baseURL() + "/dashboard");
}

} // namespace
} // namespace qm::testing
