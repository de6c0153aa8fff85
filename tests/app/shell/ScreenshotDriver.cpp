// quillmere-screenshots DIR --server URL --email ADDRESS --password TEXT
//
// Drives the real application's widgets under the current display: saves the sign-in screen,
// signs in through its fields and button, then saves every workspace section in sidebar order.

#include "app/main/Companion.hpp"
#include "app/shell/LoginView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/WorkspaceView.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <functional>
#include <iostream>

namespace {

void processFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
}

bool processUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool save(QWidget& window, const QDir& folder, const QString& name) {
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = shot.save(path);
    std::cout << "[Screenshots] file=" << path.toStdString() << " saved=" << saved << std::endl;
    return saved;
}

QString fileName(int index, std::string_view title) {
    QString name = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))
                       .toLower()
                       .replace(QStringLiteral(" + "), QStringLiteral("-"))
                       .replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("%1-%2").arg(index, 2, 10, QLatin1Char('0')).arg(name);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qm::launch::setIdentity(application);
    const QStringList arguments = QApplication::arguments();
    QString folderPath, email, password;
    qm::launch::LaunchOptions options;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--server")) {
            options.serverAddress = arguments[++i].toStdString();
        } else if (arguments[i] == QStringLiteral("--email")) {
            email = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--password")) {
            password = arguments[++i];
        } else if (folderPath.isEmpty()) {
            folderPath = arguments[i];
        }
    }
    if (folderPath.isEmpty() && arguments.size() > 1) {
        folderPath = arguments.last();
    }
    const QDir folder(folderPath);
    if (folderPath.isEmpty() || !QDir().mkpath(folderPath)) {
        std::cerr << "usage: quillmere-screenshots DIR --server URL --email E --password P\n";
        return 2;
    }

    qm::launch::Companion companion(options);
    auto* window = companion.launch();
    auto& root = window->rootView();
    processFor(1500);
    if (!save(*window, folder, QStringLiteral("00-sign-in"))) {
        return 1;
    }

    auto* login = root.loginView();
    login->emailField().setText(email);
    login->passwordField().setText(password);
    login->signInButton().click();
    auto& state = companion.state();
    if (!processUntil([&] { return state.isAuthenticated() && !state.isLoading(); }, 15000)) {
        std::cerr << "sign-in did not finish\n";
        return 1;
    }
    processFor(800);
    int index = 1;
    for (const auto section : qm::shell::allWorkspaceSections()) {
        root.workspaceView()->setSection(section);
        processFor(section == qm::shell::WorkspaceSection::web ? 5000 : 700);
        save(*window, folder, fileName(index++, qm::shell::rawValue(section)));
    }
    return 0;
}
