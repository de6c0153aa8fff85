// The active-window watcher as a Qt application uses it: a QSocketNotifier on the session's
// descriptor, changes taken when it fires, while the event loop runs.

#include "platform/desktop/Desktop.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace qm::desktop {
namespace {

constexpr std::chrono::seconds patience{10};

TEST(SocketNotifier, FiresForEachActivationAndTheChangesArriveInOrder) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const testing::XvfbDisplay display;
    const testing::TestWindow editor(display.name(), {.title = "Editor", .applicationName = "Ed"});
    const testing::TestWindow browser(display.name(), {.title = "Web", .applicationName = "Web"});
    DesktopSession switcher(display.name());
    ASSERT_TRUE(switcher.activate(browser.id(), patience));

    DesktopSession session(display.name());
    session.watchActiveWindow();
    std::vector<std::uint32_t> seen;
    QSocketNotifier notifier(session.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        for (const WindowInfo& change : session.takeActiveWindowChanges()) {
            seen.push_back(change.window);
            if (seen.size() == 1) {
                // The user switches on once the first switch has been seen.
                QTimer::singleShot(0, [&] { (void)switcher.activate(browser.id(), patience); });
            } else {
                QCoreApplication::quit();
            }
        }
    });
    QTimer::singleShot(0, [&] { (void)switcher.activate(editor.id(), patience); });
    QTimer::singleShot(patience, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{editor.id(), browser.id()}));
}

} // namespace
} // namespace qm::desktop
