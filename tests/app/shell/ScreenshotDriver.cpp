// quillmere-screenshots DIR --server URL --email ADDRESS --password TEXT [--repository PATH]
//
// Drives the real application's widgets under the current display: saves the sign-in screen,
// signs in through its fields and button, then saves every workspace section in sidebar order.
// With a Git checkout it connects it (the folder chooser answers with it), indexes it and saves
// the Repository and Index Diagnostics screens again, then every sheet: the new project sheet,
// the link sheet, the exclusions sheet and the self-check's alert.
//
// Before launching it seeds what the screens would otherwise show empty, through the real
// objects: a pending access request in the queue file, a voice draft in the settings file and,
// with a private keyring (when gnome-keyring can be started), a vault item added through the
// Vault screen's form. After the sections it asks the demo server a question naming a project,
// so the Ask screen shows an answer with its sources.

#include "app/main/Companion.hpp"
#include "app/shell/LoginView.hpp"
#include "app/shell/MainWindow.hpp"
#include "app/shell/RootView.hpp"
#include "app/shell/WorkspaceSection.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "screens/workspace/AskView.hpp"
#include "screens/workspace/ProjectsView.hpp"
#include "state/Seams.hpp"
#include "state/Settings.hpp"
#include "support/keyring/PrivateKeyring.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "voice/ui/VoiceCaptureDraftStore.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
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

// A pending request from a browser extension, as the broker queues one.
void queueAccessRequest() {
    qm::vault::VaultAccessRequest request;
    request.id = qm::vault::Uuid::random();
    request.itemTitle = "Billing staging database";
    request.requester = "Quillmere browser extension";
    request.reason = "Sign in to staging.billing.example.com";
    request.createdAt = qm::time::LocalDate::now();
    qm::vault::VaultAccessRequest::modifyAll([&](auto& requests) {
        requests.insert(requests.begin(), request);
        return true;
    });
}

void storeVoiceDraft() {
    qm::voice::VoiceCaptureDraft draft;
    draft.id = qm::vault::Uuid::random();
    draft.title = "Atlas Migration standup";
    draft.rawText = "we agreed to move the billing cutover to friday and ask ada for the runbook";
    draft.formattedText = "We agreed to move the billing cutover to Friday.\n\n- Ask Ada for the "
                          "runbook.";
    draft.sourceType = "MEETING";
    draft.createdAt = qm::time::LocalDate::now();
    qm::app::Settings settings(qm::app::Settings::defaultFilePath());
    qm::voice::saveAllDrafts(settings, {draft});
}

// A private Secret Service for the vault, or none when it cannot be started here.
std::unique_ptr<qm::testing::PrivateKeyring> startKeyring() {
    try {
        return std::make_unique<qm::testing::PrivateKeyring>();
    } catch (const std::exception& error) {
        std::cout << "[Screenshots] keyring=unavailable reason=" << error.what() << std::endl;
        return nullptr;
    }
}

template <class Widget>
Widget* findWhere(const QObject* root, const std::function<bool(const Widget&)>& matches) {
    if (root == nullptr) {
        return nullptr;
    }
    for (auto* widget : root->findChildren<Widget*>()) {
        if (matches(*widget)) {
            return widget;
        }
    }
    return nullptr;
}

// Fills the Vault screen's form and presses "Add to vault", as a user does.
bool addVaultItem(const QWidget* screen) {
    auto* title = findWhere<QLineEdit>(
        screen, [](const QLineEdit& field) { return field.placeholderText() == "Name"; });
    auto* secret = findChild<QLineEdit>(screen, "secret");
    auto* add = findWhere<QPushButton>(
        screen, [](const QPushButton& button) { return button.text() == "Add to vault"; });
    if (title == nullptr || secret == nullptr || add == nullptr) {
        return false;
    }
    title->setText(QStringLiteral("Billing staging database"));
    for (const auto& [placeholder, text] :
         {std::pair{"Username or account", "billing-admin"},
          std::pair{"Website or service URL", "https://staging.billing.example.com"}}) {
        if (auto* field = findWhere<QLineEdit>(screen, [&](const QLineEdit& candidate) {
                return candidate.placeholderText() == QString::fromUtf8(placeholder);
            })) {
            field->setText(QString::fromUtf8(text));
        }
    }
    secret->setText(QStringLiteral("screenshot-only-secret"));
    add->click();
    return true;
}

// Scrolls the screen's page (its largest scroll area) to its end, where the lists are.
void scrollToEnd(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    auto areas = screen->findChildren<QScrollArea*>();
    if (auto* itself = qobject_cast<QScrollArea*>(screen)) {
        areas.prepend(itself);
    }
    QScrollArea* page = nullptr;
    for (auto* area : areas) {
        if (page == nullptr || area->height() > page->height()) {
            page = area;
        }
    }
    if (page != nullptr) {
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    }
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

    queueAccessRequest();
    storeVoiceDraft();
    const auto keyring = startKeyring();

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
    if (keyring) {
        workspace.setSection(WorkspaceSection::vault);
        processFor(700);
        if (addVaultItem(workspace.screen())) {
            processFor(1500);
            scrollToEnd(workspace.screen());
            processFor(300);
            save(*window, folder, QStringLiteral("%1-vault-with-item").arg(index++));
        }
    }
    workspace.setSection(WorkspaceSection::voiceMeetings);
    processFor(700);
    scrollToEnd(workspace.screen());
    processFor(300);
    save(*window, folder, QStringLiteral("%1-voice-drafts").arg(index++));
    workspace.setSection(WorkspaceSection::ask);
    processFor(500);
    if (auto* ask = qobject_cast<qm::screens::AskView*>(workspace.screen())) {
        if (auto* question = findChild<QPlainTextEdit>(ask, "question")) {
            question->setPlainText(QStringLiteral("What is the state of Atlas Migration?"));
        }
        if (auto* button = findChild<QAbstractButton>(ask, "ask")) {
            button->click();
        }
        processUntil([&] { return !ask->isAsking(); }, 15000);
        processFor(700);
        save(*window, folder, QStringLiteral("%1-ask-answered").arg(index++));
    }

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
        diagnostics->selfCheckAction().trigger();
        processUntil([&] { return diagnostics->alert() != nullptr; }, 15000);
        processFor(700);
        saveScreen(*window, folder, QStringLiteral("%1-self-check-alert").arg(index++));
    }
    return 0;
}
