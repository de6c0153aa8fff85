#pragma once

// The one QApplication of a widget test program, on a chosen platform, gone when the tests end.

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace qm::testing {

inline std::unique_ptr<QApplication>& applicationSlot() {
    static std::unique_ptr<QApplication> application;
    return application;
}

// The QApplication goes when the tests end, before the exit handlers: WebEngine's shared GL
// context must not outlive the thread storage it is destroyed with.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { applicationSlot().reset(); }
};
inline ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The process's QApplication on `platform` ("offscreen", or "xcb" on `display`). Closing the
// last window does not quit: a test's waits run nested event loops that a quit would end.
inline QApplication& guiApplication(const char* platform = "offscreen",
                                    const std::string& display = {}) {
    auto& application = applicationSlot();
    if (!application) {
        qputenv("QT_QPA_PLATFORM", platform);
        if (!display.empty()) {
            qputenv("DISPLAY", QByteArray::fromStdString(display));
        }
        // WebEngine's sandbox cannot run as root (CI); tests only.
        if (::geteuid() == 0) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        // As main() does: the web engine shares the OpenGL context Qt makes only when asked
        // before the application.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "qm-gui-test";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *application;
}

} // namespace qm::testing
