// quillmere-screenshots DIR --server URL --email ADDRESS --password TEXT [--repository PATH]
//                        [--long-repository PATH]
//
// Drives the real application's widgets under the current display: saves the sign-in screen,
// signs in through its fields and button, then saves every workspace section in sidebar order,
// each at the minimum window (1180 x 760) and the default one (1280 x 820). With a Git checkout
// it connects it (the folder chooser answers with it), indexes it and saves the Repository and
// Index Diagnostics screens again, then every sheet: the new project sheet, the link sheet, the
// exclusions sheet and the self-check's alert.
//
// Then the long names: a project, a task and an inbox entry with long texts are created through
// the state's own operations, the checkout with a long folder name and remote is connected and
// indexed, and every section is saved again at both sizes ("long-" files).
//
// Before launching it seeds what the screens would otherwise show empty, through the real
// objects: a pending access request in the queue file, voice drafts in the settings file (one
// of 2,000 characters) and, with a private keyring (when gnome-keyring can be started), a vault
// item added through the Vault screen's form. After the sections it asks the demo server a
// question naming a project, so the Ask screen shows an answer with its sources.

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
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Keeps the event loop turning for a fixed time instead of sleeping through it, so replies,
// timers, layouts and repaints take place before the next shot. It is used where there is no state
// to ask; where there is one, processUntil waits for it.
void processFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside a running event loop, processEvents leaves objects passed to deleteLater alone,
        // and main never calls exec. Without this line replaced screens would pile up for the
        // whole run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
}

// Tests the condition before it runs any events, so a condition that already holds returns true at
// once. False means the time ran out. Unlike processFor, it does not push deferred deletions
// through.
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

// The folders the user picks: the checkouts given on the command line, each once, in order.
class GivenFolders final : public qm::app::FolderChooser {
public:
    void add(std::filesystem::path folder) { folders_.push_back(std::move(folder)); }
    // Stands in for the folder dialog, which would otherwise block the run waiting for a user.
    // Each call uses up one folder, and an empty list answers with no choice.
    std::optional<std::filesystem::path> chooseFolder(const QString&) override {
        if (folders_.empty()) {
            return std::nullopt;
        }
        auto folder = folders_.front();
        // Removing the folder makes the next call return the one after it, so the order of add()
        // decides which checkout each connectAndIndex call gets.
        folders_.erase(folders_.begin());
        return folder;
    }

private:
    std::vector<std::filesystem::path> folders_;
};

// The order matters: saveSections goes through the sizes from the front and then returns the
// window to the last one, which the single-size shots after it use.
constexpr std::array<QSize, 2> windowSizes{QSize(1180, 760), QSize(1280, 820)};

QString sizeSuffix(QSize size) {
    return QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
}

// Text of about `length` characters, in words.
std::string words(const std::string& sentence, std::size_t length) {
    std::string text;
    // Adds whole sentences only, so the text can end short of `length` but never passes it. The +
    // 1 counts the joining space, for the first copy too. A sentence of 50 characters with a
    // length of 300 gives five copies and 254 characters; a sixth would need 305.
    while (text.size() + sentence.size() + 1 <= length) {
        text += (text.empty() ? "" : " ") + sentence;
    }
    return text;
}

// A sheet is a window of its own above the main window: the whole screen shows both.
bool saveScreen(QWidget& window, const QDir& folder, const QString& name) {
    const QPixmap shot = window.screen()->grabWindow(0);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = shot.save(path);
    std::cout << "[Screenshots] file=" << path.toStdString() << " saved=" << saved << std::endl;
    return saved;
}

// Looks a widget up by its object name at any depth. A null root gives null, so callers can pass
// workspace.screen() straight in and test only the result.
template <class Widget>
Widget* findChild(const QObject* root, const char* name) {
    return root ? root->findChild<Widget*>(QString::fromUtf8(name)) : nullptr;
}

bool save(QWidget& window, const QDir& folder, const QString& name) {
    // Takes the pixels from the display rather than rendering the widget, so the window must
    // already be painted and uncovered. That is why callers run processFor before they save.
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = shot.save(path);
    std::cout << "[Screenshots] file=" << path.toStdString() << " saved=" << saved << std::endl;
    return saved;
}

// Turns a position and a section title into a sortable name: 3 and "Voice + Meetings" give
// "03-voice-meetings". The " + " has to go before the single spaces, or the result would be
// "03-voice-+-meetings". The view's size is passed along because a string_view need not end in a
// null character.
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
    // A fresh id on every run keeps this request distinct from any that an earlier run left in the
    // queue.
    request.id = qm::vault::Uuid::random();
    request.itemTitle = "Billing staging database";
    request.requester = "Quillmere browser extension";
    request.reason = "Sign in to staging.billing.example.com";
    request.createdAt = qm::time::LocalDate::now();
    qm::vault::VaultAccessRequest::modifyAll([&](auto& requests) {
        // The new request goes in front, and the requests already queued stay in the list.
        requests.insert(requests.begin(), request);
        return true;
    });
}

void storeVoiceDrafts() {
    qm::voice::VoiceCaptureDraft draft;
    draft.id = qm::vault::Uuid::random();
    draft.title = "Atlas Migration standup";
    draft.rawText = "we agreed to move the billing cutover to friday and ask ada for the runbook";
    draft.formattedText = "We agreed to move the billing cutover to Friday.\n\n- Ask Ada for the "
                          "runbook.";
    draft.sourceType = "MEETING";
    draft.createdAt = qm::time::LocalDate::now();
    // The copy takes over the creation time and would share the id as well, so the id is replaced
    // next; the two drafts must stay separate entries.
    qm::voice::VoiceCaptureDraft longDraft = draft;
    longDraft.id = qm::vault::Uuid::random();
    longDraft.title =
        words("Quarterly planning with finance operations and the platform team", 130);
    // Since words() stops at a whole sentence, the 62-character sentence fits 31 times and the
    // text has 1952 characters. The title above comes to 129 of its 130 in the same way.
    longDraft.rawText =
        words("we walked through every reconciliation job and who owns it now", 2000);
    longDraft.formattedText = longDraft.rawText;
    longDraft.sourceType = "DICTATION";
    qm::app::Settings settings(qm::app::Settings::defaultFilePath());
    qm::voice::saveAllDrafts(settings, {longDraft, draft});
}

// A private Secret Service for the vault, or none when it cannot be started here.
std::unique_ptr<qm::testing::PrivateKeyring> startKeyring() {
    // The constructor reports failure by throwing. Turning that into null lets the run go on: main
    // then leaves out the shot of the vault item and still makes the others.
    try {
        return std::make_unique<qm::testing::PrivateKeyring>();
    } catch (const std::exception& error) {
        std::cout << "[Screenshots] keyring=unavailable reason=" << error.what() << std::endl;
        return nullptr;
    }
}

// Finds the first descendant that satisfies the test, for widgets that are recognised by their
// visible text instead of an object name. Widget must be named at the call, because it cannot be
// deduced from a lambda.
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
    // The name, the secret and the button are required, and they are checked before anything is
    // typed, so a false result leaves the form untouched. The account and URL fields below are
    // optional and are skipped when absent.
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
    // True means that the button was pressed, not that the item has been stored; main gives the
    // storing time before it takes the shot.
    return true;
}

// Scrolls the screen's page (its largest scroll area) to its end, where the lists are.
void scrollToEnd(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    auto areas = screen->findChildren<QScrollArea*>();
    // findChildren leaves out the object it is called on, so a screen that is a scroll area itself
    // has to be added by hand. Placed first, it also wins when another area is equally tall.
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
        // The maximum is known only once the page has been laid out, so callers must let events
        // run between filling or opening a screen and scrolling it.
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    }
}

// Saves every section at both window sizes, the files named NN-prefix-section-WxH.
void saveSections(qm::shell::MainWindow& window, const QDir& folder, const QString& prefix) {
    // Needs a signed-in window, since the workspace view is dereferenced without a test.
    auto& workspace = *window.rootView().workspaceView();
    for (const QSize size : windowSizes) {
        window.resize(size);
        processFor(500);
        // Numbering restarts for each size, so a section has the same number in both sets and only
        // the size suffix differs.
        int index = 1;
        for (const auto section : qm::shell::allWorkspaceSections()) {
            workspace.setSection(section);
            // The web section gets a longer wait because its page has to load, with no state here
            // that tells when it is done.
            processFor(section == qm::shell::WorkspaceSection::web ? 4000 : 700);
            // The prefix comes before the number, so the second pass gives names such as
            // "long-03-voice-meetings-1180x760.png" and cannot overwrite the files of the first.
            const QString name = prefix + fileName(index++, qm::shell::rawValue(section));
            save(window, folder, name + sizeSuffix(size));
            if (section != qm::shell::WorkspaceSection::capture) {
                continue;
            }
            // The other two capture modes, chosen on the mode picker.
            const auto* picker = findChild<QWidget>(workspace.screen(), "captureType");
            const auto segments =
                picker ? picker->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
            // Starts at 1 because the mode at 0 is the one the screen opened with, already saved
            // above. With no picker the list is empty and the loop does nothing.
            for (int mode = 1; mode < segments.size(); ++mode) {
                segments.at(mode)->click();
                processFor(400);
                save(window, folder,
                     name +
                         (mode == 1 ? QStringLiteral("-paste-conversation")
                                    : QStringLiteral("-import-url")) +
                         sizeSuffix(size));
            }
        }
    }
    window.resize(windowSizes.back());
    processFor(300);
}

// Connects the next given checkout through the Repository screen and indexes it.
qm::screens::RepositoryView* connectAndIndex(qm::shell::WorkspaceView& workspace,
                                             qm::app::AppState& state) {
    using qm::shell::WorkspaceSection;
    workspace.setSection(WorkspaceSection::repository);
    processFor(500);
    // The count before the click is what makes the wait below meaningful: nothing is indexing at
    // that moment either, so only a grown list shows that the new checkout has arrived.
    const auto before = state.repositoryConnections().size();
    if (auto* add = findChild<QAbstractButton>(workspace.screen(), "addRepository")) {
        add->click();
    }
    // Used for both waits, with the same starting count. If no connection is added it never
    // becomes true, and the two waits run to their full 15 and 30 seconds before the method goes
    // on.
    const auto idle = [&] {
        return state.repositoryConnections().size() > before && !state.isIndexing() &&
               !state.isRefreshingRepositoryInformation();
    };
    processUntil(idle, 15000);
    processFor(500);
    // Fetched after the wait and checked by type; null tells main that the Repository screen is
    // not the one showing.
    auto* view = qobject_cast<qm::screens::RepositoryView*>(workspace.screen());
    if (view == nullptr) {
        return nullptr;
    }
    if (auto* start = findChild<QAbstractButton>(view->detail(), "startIndexing")) {
        start->click();
    }
    // Gives indexing time to begin. Without this pause the next wait could find the state still
    // idle and return before any work had started.
    processFor(300);
    processUntil(idle, 30000);
    processFor(700);
    return view;
}

// Records whose texts run long, made through the state's own operations.
void addLongRecords(qm::app::AppState& state) {
    const std::string name = "Quarterly migration of the accounts receivable reconciliation "
                             "services onto the shared platform-infrastructure-cluster";
    // waitFor runs the event loop until the coroutine has finished, so the project is in place
    // before the search below looks for it.
    QCoro::waitFor(state.createProject(
        name, words("All receivable reconciliation traffic on the shared cluster.", 240),
        words("Book the rehearsal window with finance operations.", 200)));
    std::optional<std::string> projectID;
    // The id is found through the name. When several projects have that name, as after repeated
    // runs against one server, the last match is taken; with no match the task is created with an
    // empty project id.
    for (const auto& project : state.projects()) {
        if (project.name == name) {
            projectID = project.id;
        }
    }
    QCoro::waitFor(state.createTask(
        words("Move the ledger export and its retry schedule to the new cluster", 190), projectID));
    QCoro::waitFor(state.capture(words("Notes from the reconciliation workshop with finance", 150),
                                 words("We walked through every ledger job and its owner.", 900),
                                 ""));
}

} // namespace

int main(int argc, char** argv) {
    qm::launch::prepareApplication();
    QApplication application(argc, argv);
    qm::launch::setIdentity(application);
    const QStringList arguments = QApplication::arguments();
    QString folderPath, email, password;
    qm::launch::LaunchOptions options;
    auto folders = std::make_shared<GivenFolders>();
    bool haveRepository = false;
    bool haveLongRepository = false;
    std::optional<std::filesystem::path> longRepository;
    // The bound i + 1 guarantees that a value follows every option read here, so ++i stays inside
    // the list. It also means that a last argument standing alone is not looked at in this loop.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--server")) {
            options.serverAddress = arguments[++i].toStdString();
        } else if (arguments[i] == QStringLiteral("--email")) {
            email = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--password")) {
            password = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--repository")) {
            folders->add(arguments[++i].toStdString());
            haveRepository = true;
        } else if (arguments[i] == QStringLiteral("--long-repository")) {
            longRepository = arguments[++i].toStdString();
        } else if (folderPath.isEmpty()) {
            folderPath = arguments[i];
        }
    }
    // Added after the loop so that this checkout comes behind those given with --repository,
    // whatever their order on the command line.
    if (longRepository) {
        folders->add(*longRepository);
        haveLongRepository = true;
    }
    // Covers a folder given last: with "quillmere-screenshots out" the loop does not run at all,
    // and "out" is picked up here.
    if (folderPath.isEmpty() && arguments.size() > 1) {
        folderPath = arguments.last();
    }
    const QDir folder(folderPath);
    if (folderPath.isEmpty() || !QDir().mkpath(folderPath)) {
        std::cerr << "usage: quillmere-screenshots DIR --server URL --email E --password P\n";
        return 2;
    }

    // Seeding comes before the launch, so the request and the drafts are already in their files
    // when the application starts.
    queueAccessRequest();
    storeVoiceDrafts();
    // Declared before the companion and therefore destroyed after it, so the keyring outlives the
    // application that uses it.
    const auto keyring = startKeyring();

    qm::app::AppStateServices services;
    services.folderChooser = folders;
    qm::launch::Companion companion(options, std::move(services));
    auto* window = companion.launch();
    auto& root = window->rootView();
    processFor(1500);
    for (const QSize size : windowSizes) {
        window->resize(size);
        processFor(500);
        // The first shots double as a check of the display and the folder: if one cannot be
        // written, the run ends here. Later results are only logged.
        if (!save(*window, folder, QStringLiteral("00-sign-in") + sizeSuffix(size))) {
            return 1;
        }
    }

    auto* login = root.loginView();
    login->emailField().setText(email);
    login->passwordField().setText(password);
    login->signInButton().click();
    auto& state = companion.state();
    // Being authenticated is not enough, since the sections would be saved half empty while the
    // workspace is still loading.
    if (!processUntil([&] { return state.isAuthenticated() && !state.isLoading(); }, 15000)) {
        std::cerr << "sign-in did not finish\n";
        return 1;
    }
    processFor(800);
    saveSections(*window, folder, QString());
    // The ten sections took 01 to 10. From here the number rises only when a shot is taken, so a
    // run without a keyring leaves no gap and gives 11 to the voice drafts.
    int index = 11;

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
        // A question that gets no answer in 15 seconds does not stop the run; the screen is saved
        // as it then stands.
        processUntil([&] { return !ask->isAsking(); }, 15000);
        processFor(700);
        save(*window, folder, QStringLiteral("%1-ask-answered").arg(index++));
    }

    workspace.setSection(WorkspaceSection::projects);
    processFor(500);
    if (auto* projects = qobject_cast<qm::screens::ProjectsView*>(workspace.screen())) {
        projects->newProjectAction().trigger();
        processFor(700);
        if (auto* objective = findChild<QPlainTextEdit>(workspace.screen(), "projectObjective")) {
            objective->setPlainText(QString::fromStdString(
                words("Every reconciliation job moves with its schedules.", 300)));
        }
        processFor(300);
        // The sheet is a separate window, which save() would leave out of the picture. It is
        // cancelled afterwards so that it does not cover later shots and no project is created.
        saveScreen(*window, folder, QStringLiteral("%1-new-project-sheet").arg(index++));
        if (auto* cancel = findChild<QAbstractButton>(workspace.screen(), "cancelProject")) {
            cancel->click();
        }
        processFor(300);
    }

    if (haveRepository) {
        auto* view = connectAndIndex(workspace, state);
        if (view == nullptr) {
            std::cerr << "no repository screen\n";
            return 1;
        }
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
            // The link sheet is reached through the first entry of the manage menu, so this step
            // depends on the order of that menu.
            view->manageMenu()->actions().at(0)->trigger();
            processFor(300);
            if (auto* sheet = view->linkSheet()) {
                auto& projects = sheet->projectPicker();
                // findData gives -1 when the project is not in the list, and max turns that into
                // row 1; a project found at row 4 stays at 4. Row 0 is never chosen.
                projects.setCurrentIndex(
                    std::max(1, projects.findData(QStringLiteral("proj_atlas"))));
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
        if (auto* diagnostics =
                qobject_cast<qm::screens::IndexDiagnosticsView*>(workspace.screen())) {
            diagnostics->selfCheckAction().trigger();
            // The self-check ends by showing its alert, so the alert's existence is the sign to
            // wait for.
            processUntil([&] { return diagnostics->alert() != nullptr; }, 15000);
            processFor(700);
            saveScreen(*window, folder, QStringLiteral("%1-self-check-alert").arg(index++));
            if (auto* alert = diagnostics->alert()) {
                alert->close();
            }
            processFor(300);
        }
    }

    // Runs after all the ordinary shots, so the long texts appear only in the files of the second
    // pass.
    addLongRecords(state);
    if (haveLongRepository) {
        connectAndIndex(workspace, state);
    }
    processFor(500);
    saveSections(*window, folder, QStringLiteral("long-"));
    return 0;
}
