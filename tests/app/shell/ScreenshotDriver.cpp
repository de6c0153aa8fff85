// quillmere-screenshots DIR --server URL --email ADDRESS --password TEXT [--repository PATH]
//
// Drives the real application's widgets under the current display: saves the sign-in screen,
// signs in through its fields and button, then saves every workspace section in sidebar order.
// With a Git checkout it connects it (the folder chooser answers with it), indexes it and saves
// the Repository and Index Diagnostics screens again, then every sheet: the new project sheet,
// the link sheet, the exclusions sheet and the self-check's alert.

#include "app/main/Companion.hpp"
#include "app/shell/LoginView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/WorkspaceSection.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "app/state/Seams.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "screens/workspace/ProjectsView.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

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

// The folder the user picks: the checkout given on the command line, once.
class GivenFolder final : public qm::app::FolderChooser {
public:
    explicit GivenFolder(std::optional<std::filesystem::path> folder)
        : folder_(std::move(folder)) {}
    std::optional<std::filesystem::path> chooseFolder(const QString&) override {
        return std::exchange(folder_, std::nullopt);
    }

private:
    std::optional<std::filesystem::path> folder_;
};

// A sheet is a window of its own above the main window: the whole screen shows both.
bool saveScreen(QWidget& window, const QDir& folder, const QString& name) {
    const QPixmap shot = window.screen()->grabWindow(0);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = shot.save(path);
    std::cout << "[Screenshots] file=" << path.toStdString() << " saved=" << saved << std::endl;
    return saved;
}

template <class Widget>
Widget* findChild(const QObject* root, const char* name) {
    return root ? root->findChild<Widget*>(QString::fromUtf8(name)) : nullptr;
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
    std::optional<std::filesystem::path> repository;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--server")) {
            options.serverAddress = arguments[++i].toStdString();
        } else if (arguments[i] == QStringLiteral("--email")) {
            email = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--password")) {
            password = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--repository")) {
            repository = arguments[++i].toStdString();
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

    qm::app::AppStateServices services;
    services.folderChooser = std::make_shared<GivenFolder>(repository);
    qm::launch::Companion companion(options, std::move(services));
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

    using qm::shell::WorkspaceSection;
    auto& workspace = *root.workspaceView();
    workspace.setSection(WorkspaceSection::projects);
    processFor(500);
    if (auto* add = findChild<QAbstractButton>(workspace.screen(), "newProject")) {
        add->click();
        processFor(700);
        saveScreen(*window, folder, QStringLiteral("%1-new-project-sheet").arg(index++));
        if (auto* cancel = findChild<QAbstractButton>(workspace.screen(), "cancelProject")) {
            cancel->click();
        }
        processFor(300);
    }
    if (!repository) {
        return 0;
    }

    workspace.setSection(WorkspaceSection::repository);
    processFor(500);
    if (auto* add = findChild<QAbstractButton>(workspace.screen(), "addRepository")) {
        add->click();
    }
    const auto idle = [&] {
        return !state.repositoryConnections().empty() && !state.isIndexing() &&
               !state.isRefreshingRepositoryInformation();
    };
    processUntil(idle, 15000);
    processFor(500);
    auto* view = qobject_cast<qm::screens::RepositoryView*>(workspace.screen());
    if (view == nullptr) {
        std::cerr << "no repository screen\n";
        return 1;
    }
    if (auto* start = findChild<QAbstractButton>(view->detail(), "startIndexing")) {
        start->click();
    }
    processFor(300);
    processUntil(idle, 30000);
    processFor(700);
    save(*window, folder, QStringLiteral("%1-repository-connected").arg(index++));
    if (auto* exclusions = findChild<QAbstractButton>(view->detail(), "viewExclusions")) {
        exclusions->click();
        processFor(700);
        saveScreen(*window, folder, QStringLiteral("%1-exclusions-sheet").arg(index++));
        if (auto* sheet = view->exclusionsSheet()) {
            sheet->close();
        }
        processFor(300);
    }
    if (view->manageMenu() && !view->manageMenu()->actions().isEmpty()) {
        view->manageMenu()->actions().at(0)->trigger();
        processFor(300);
        if (auto* sheet = view->linkSheet()) {
            auto& projects = sheet->projectPicker();
            projects.setCurrentIndex(std::max(1, projects.findData(QStringLiteral("proj_atlas"))));
        }
        processFor(1500);
        saveScreen(*window, folder, QStringLiteral("%1-link-sheet").arg(index++));
        if (auto* sheet = view->linkSheet()) {
            sheet->close();
        }
        processFor(300);
    }

    workspace.setSection(WorkspaceSection::indexDiagnostics);
    processFor(1000);
    save(*window, folder, QStringLiteral("%1-index-diagnostics-indexed").arg(index++));
    if (auto* diagnostics = qobject_cast<qm::screens::IndexDiagnosticsView*>(workspace.screen())) {
        diagnostics->selfCheckButton().click();
        processUntil([&] { return diagnostics->alert() != nullptr; }, 15000);
        processFor(700);
        saveScreen(*window, folder, QStringLiteral("%1-self-check-alert").arg(index++));
    }
    return 0;
}
