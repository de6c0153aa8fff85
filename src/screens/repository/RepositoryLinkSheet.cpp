/*
 * Runs the link dialog as a small state machine: choosing a project starts a fetch, the answer
 * sets loadState_, and redraw() derives texts, visible rows and the link button from that state
 * and from AppState. Only the client call is handed to app::onPool; what it returns is checked
 * against the current request before a member changes. Code that fills or sets a picker blocks its
 * signals first, so the choose methods run from a picker only when the user changes it. After a
 * change of loadState_ or loaded_, the repository picker must be rebuilt before redraw(), which
 * looks the chosen id up in it.
 */
#include "screens/repository/RepositoryLinkSheet.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "screens/repository/RemoteMatch.hpp"
#include "screens/repository/ValueText.hpp"
#include "state/AppState.hpp"
#include "state/Background.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::screens {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QLabel* fieldLabel(const QString& title, QWidget* parent) {
    auto* label = look::plainLabel(title, look::textFont(look::TextStyle::body), parent);
    label->setFixedWidth(120);
    return label;
}

// A row is a widget and not a bare layout so that redraw() can hide it whole with one call.
// Without margins its contents line up with the labels that sit directly in the column.
QWidget* row(QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

QString repositoryRowText(const client::BackendProjectRepository& repository) {
    QString shown = text(repository.name) + QStringLiteral(" · ") + text(repository.provider);
    if (repository.isPrimary) {
        shown += QStringLiteral(" · Primary");
    }
    return shown;
}

} // namespace

RepositoryLinkSheet::RepositoryLinkSheet(app::AppState& state, QWidget* parent)
    : QDialog(parent)
    , state_(state) {
    setObjectName(QStringLiteral("repositoryLinkSheet"));
    setWindowTitle(QStringLiteral("Link repository to project"));
    setMinimumSize(680, 440);
    resize(720, 500);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    const QFont body = look::textFont(look::TextStyle::body);

    column->addWidget(look::plainLabel(
        QStringLiteral("Select the Quillmere project and repository that correspond to this "
                       "local Git checkout."),
        body, look::secondaryText(), this));
    column->addWidget(look::plainLabel(QStringLiteral("LOCAL REPOSITORY"),
                                       look::textFont(look::TextStyle::headline), this));
    // Long folder names, branches and remotes wrap inside the sheet instead of widening it.
    pathLabel_ = new ValueText(QString(), body, this);
    pathLabel_->setAccessibleName(QStringLiteral("Local folder"));
    branchLabel_ = new ValueText(QString(), body, this);
    branchLabel_->setAccessibleName(QStringLiteral("Current branch"));
    remoteLabel_ = new ValueText(QString(), body, this);
    remoteLabel_->setAccessibleName(QStringLiteral("Local remote"));
    column->addWidget(pathLabel_);
    column->addWidget(branchLabel_);
    column->addWidget(remoteLabel_);

    auto* projectRow = row(this);
    projectRow->layout()->addWidget(fieldLabel(QStringLiteral("Project"), projectRow));
    projectPicker_ = new QComboBox(projectRow);
    projectPicker_->setObjectName(QStringLiteral("projectPicker"));
    projectRow->layout()->addWidget(projectPicker_);
    // The sheet opens on its first choice, not on the selectable facts above it.
    projectPicker_->setFocus();
    column->addWidget(projectRow);

    // The loading row, the failed row, the empty label and the repository row share one place in
    // the sheet: redraw() shows exactly one of them for each load state.
    loadingRow_ = row(this);
    loadingRow_->layout()->addWidget(fieldLabel(QStringLiteral("Repository"), loadingRow_));
    auto* busy = new QProgressBar(loadingRow_);
    // An equal minimum and maximum of 0 makes the bar a moving busy sign without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(60);
    loadingRow_->layout()->addWidget(busy);
    loadingLabel_ = look::plainLabel(QString(), body, loadingRow_);
    loadingRow_->layout()->addWidget(loadingLabel_);
    column->addWidget(loadingRow_);

    failedRow_ = row(this);
    failedRow_->layout()->addWidget(look::plainLabel(
        QStringLiteral("Repositories could not be loaded."), body, Qt::red, failedRow_));
    retryButton_ = new QPushButton(QStringLiteral("Retry"), failedRow_);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take Return away from "Link repository".
    retryButton_->setAutoDefault(false);
    failedRow_->layout()->addWidget(retryButton_);
    // The stretch needs the box layout's own type; the cast holds because row() creates a
    // QHBoxLayout.
    static_cast<QHBoxLayout*>(failedRow_->layout())->addStretch(1);
    column->addWidget(failedRow_);

    emptyLabel_ = look::plainLabel(
        QStringLiteral("No repositories are registered for this project."), body, this);
    column->addWidget(emptyLabel_);

    repositoryRow_ = row(this);
    repositoryRow_->layout()->addWidget(fieldLabel(QStringLiteral("Repository"), repositoryRow_));
    repositoryPicker_ = new QComboBox(repositoryRow_);
    repositoryPicker_->setObjectName(QStringLiteral("repositoryPicker"));
    repositoryRow_->layout()->addWidget(repositoryPicker_);
    column->addWidget(repositoryRow_);

    matchLabel_ = look::plainLabel(QString(), body, look::secondaryText(), this);
    matchLabel_->setObjectName(QStringLiteral("matchText"));
    matchLabel_->setWordWrap(true);
    column->addWidget(matchLabel_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    linkButton_ = new QPushButton(QStringLiteral("Link repository"), this);
    linkButton_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(linkButton_);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &RepositoryLinkSheet::reject);
    connect(linkButton_, &QPushButton::clicked, this, &RepositoryLinkSheet::link);
    connect(retryButton_, &QPushButton::clicked, this, &RepositoryLinkSheet::load);
    // Item 0 carries an empty id, so going back to "Select a project" passes "" on, and load()
    // then clears the repositories. An index of -1 means no current item and is no choice.
    connect(projectPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            chooseProject(projectPicker_->itemData(index).toString().toStdString());
        }
    });
    connect(repositoryPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            chooseRepository(repositoryPicker_->itemData(index).toString().toStdString());
        }
    });
    // These signals change only facts that redraw() reads afresh. The project list also fills a
    // picker, so its signal is connected apart and rebuilds that picker first.
    for (const auto changed : {&app::AppState::repositoryAuthorizationChanged,
                               &app::AppState::lastSuccessfulRepositorySummaryChanged,
                               &app::AppState::repositoryConnectionsChanged,
                               &app::AppState::selectedRepositoryIDChanged}) {
        connect(&state_, changed, this, &RepositoryLinkSheet::redraw);
    }
    connect(&state_, &app::AppState::projectsChanged, this, [this] {
        rebuildProjects();
        redraw();
    });

    rebuildProjects();
    rebuildRepositories();
    redraw();
}

void RepositoryLinkSheet::chooseProject(const std::string& projectID) {
    projectID_ = projectID;
    {
        // When the call did not come from the picker, this brings it into line. Unblocked, the
        // index change would call chooseProject() again and start a second fetch.
        const QSignalBlocker blocker(projectPicker_);
        const int index = projectPicker_->findData(text(projectID));
        projectPicker_->setCurrentIndex(index < 0 ? 0 : index);
    }
    load();
}

void RepositoryLinkSheet::chooseRepository(const std::string& repositoryID) {
    repositoryID_ = repositoryID;
    redraw();
}

// Only asks for a stop: the pool call may still finish and answer, so fetch() tests the token once
// it resumes. Asking twice does no harm.
void RepositoryLinkSheet::cancelRequest() {
    if (request_) {
        request_->request_stop();
    }
}

void RepositoryLinkSheet::load() {
    cancelRequest();
    // The old choice belongs to the former answer; left in place, it could be taken for a
    // repository of the new project.
    repositoryID_.clear();
    if (projectID_.empty()) {
        loadState_ = LoadState::idle;
        loaded_.clear();
        rebuildRepositories();
        redraw();
        return;
    }
    // Each fetch gets its own number and stop source. If the first runs as 1 and "Retry" starts 2,
    // an answer carrying 1 no longer equals generation_ and is dropped. The earlier token keeps
    // its own stop state after emplace() replaces the source, so the old fetch still sees the
    // stop.
    const auto generation = ++generation_;
    loadState_ = LoadState::loading;
    request_.emplace();
    rebuildRepositories();
    redraw();
    // The returned task is not kept: a QCoro task starts at once and runs on without its handle.
    fetch(generation, projectID_, request_->get_token());
}

// The arguments are taken by value because the coroutine outlives the call in load(), and
// projectID_ may change while it is suspended.
QCoro::Task<> RepositoryLinkSheet::fetch(std::uint64_t generation, std::string projectID,
                                         std::stop_token stop) {
    const QPointer<RepositoryLinkSheet> self(this);
    // The pool function captures the client, the id and the token but not the sheet, which may be
    // deleted while the request runs.
    auto future = app::onPool([client = state_.api(), projectID, stop] {
        return client->projectRepositories(projectID, stop);
    });
    auto outcome = co_await future;
    // The self test must come first: generation_ is a member and cannot be read once the sheet is
    // gone. The token is a copy held by the coroutine.
    if (!self || stop.stop_requested() || generation != generation_) {
        co_return;
    }
    if (outcome.error) {
        loadState_ = LoadState::failed;
        loaded_.clear();
    } else {
        if (projectID != projectID_) {
            co_return;
        }
        loaded_ = std::move(*outcome.value);
        loadState_ = loaded_.empty() ? LoadState::empty : LoadState::loaded;
        // With one entry there is nothing to choose: redraw() then selects it in the picker and
        // enables the link button.
        if (loaded_.size() == 1) {
            repositoryID_ = loaded_.front().id;
        }
    }
    rebuildRepositories();
    redraw();
}

// Checks the choices again rather than relying on the button being disabled, since the method is
// public and the project list can change while the sheet is open. A failed check leaves the sheet
// open and stores nothing.
void RepositoryLinkSheet::link() {
    if (repositoryID_.empty() || loadState_ != LoadState::loaded) {
        return;
    }
    const auto& projects = state_.projects();
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const auto& item) { return item.id == projectID_; });
    if (project == projects.end()) {
        return;
    }
    const auto* repository = chosenRepository();
    if (!repository) {
        return;
    }
    // Copies: the call replaces the lists these point into.
    const client::Project chosenProject = *project;
    const client::BackendProjectRepository chosen = *repository;
    // A token in the registered remote must not reach the connection list on disk.
    state_.assignSelectedRepository(chosenProject, chosen.name, chosen.id,
                                    index::RepositorySecurity::sanitizedRemote(chosen.remoteUrl));
    // No fetch needs stopping here: linking requires the loaded state, which is reached only when
    // the latest fetch has answered.
    accept();
}

void RepositoryLinkSheet::reject() {
    cancelRequest();
    QDialog::reject();
}

void RepositoryLinkSheet::rebuildProjects() {
    const QSignalBlocker blocker(projectPicker_);
    projectPicker_->clear();
    projectPicker_->addItem(QStringLiteral("Select a project"), QString());
    int chosen = 0;
    for (const auto& project : state_.projects()) {
        // The item's index is the count just before it is added: with the placeholder at 0, the
        // second project gets 2. For a repeated id the first entry wins, and a project no longer
        // listed leaves the placeholder selected.
        if (project.id == projectID_ && chosen == 0) {
            chosen = projectPicker_->count();
        }
        projectPicker_->addItem(text(project.name), text(project.id));
    }
    projectPicker_->setCurrentIndex(chosen);
}

// Lists repositories in the loaded state only, else just the placeholder. The chosen id is not
// selected here; redraw() does that.
void RepositoryLinkSheet::rebuildRepositories() {
    const QSignalBlocker blocker(repositoryPicker_);
    repositoryPicker_->clear();
    repositoryPicker_->addItem(QStringLiteral("Select a repository"), QString());
    if (loadState_ == LoadState::loaded) {
        for (const auto& repository : loaded_) {
            repositoryPicker_->addItem(repositoryRowText(repository), text(repository.id));
        }
    }
}

// The pointer leads into loaded_ and holds only until that list is next cleared or replaced. Null
// means no match or a state other than loaded.
const client::BackendProjectRepository* RepositoryLinkSheet::chosenRepository() const {
    if (loadState_ != LoadState::loaded) {
        return nullptr;
    }
    const auto found = std::find_if(loaded_.begin(), loaded_.end(),
                                    [&](const auto& item) { return item.id == repositoryID_; });
    return found == loaded_.end() ? nullptr : &*found;
}

// Absent in three cases: no selection, a selected id that no connection has, or a connection
// without a remote. The sheet words them alike.
std::optional<std::string> RepositoryLinkSheet::localRemote() const {
    const auto& selected = state_.selectedRepositoryID();
    if (!selected) {
        return std::nullopt;
    }
    for (const auto& connection : state_.repositoryConnections()) {
        if (connection.id == *selected) {
            return connection.sanitizedLocalRemote;
        }
    }
    return std::nullopt;
}

void RepositoryLinkSheet::redraw() {
    const auto& authorization = state_.repositoryAuthorization();
    pathLabel_->setValue(authorization ? text(authorization->displayPath)
                                       : QStringLiteral("Repository"));
    const auto& summary = state_.lastSuccessfulRepositorySummary();
    branchLabel_->setValue(QStringLiteral("Current branch: ") + (summary && summary->branch
                                                                     ? text(*summary->branch)
                                                                     : QStringLiteral("Unknown")));
    const auto remote = localRemote();
    remoteLabel_->setValue(QStringLiteral("Local remote: ") +
                           (remote ? text(*remote) : QStringLiteral("No Git remote configured")));

    loadingRow_->setVisible(loadState_ == LoadState::loading);
    failedRow_->setVisible(loadState_ == LoadState::failed);
    emptyLabel_->setVisible(loadState_ == LoadState::empty);
    repositoryRow_->setVisible(loadState_ == LoadState::idle || loadState_ == LoadState::loaded);
    if (loadState_ == LoadState::loading) {
        const auto& projects = state_.projects();
        const auto project = std::find_if(projects.begin(), projects.end(),
                                          [&](const auto& item) { return item.id == projectID_; });
        const QString name =
            project == projects.end() ? QStringLiteral("selected project") : text(project->name);
        loadingLabel_->setText(QStringLiteral("Loading repositories for ") + name +
                               QStringLiteral("…"));
    }
    {
        // Unblocked, falling back to index 0 would call chooseRepository(""), wiping repositoryID_
        // and entering redraw() again from within.
        const QSignalBlocker blocker(repositoryPicker_);
        const int index = repositoryPicker_->findData(text(repositoryID_));
        repositoryPicker_->setCurrentIndex(index < 0 ? 0 : index);
    }

    const auto* repository = chosenRepository();
    matchLabel_->setText(remoteMatchText(
        remote, repository ? std::optional<std::string>(repository->remoteUrl) : std::nullopt));
    // The match text only informs: a repository whose remote differs from the local one can still
    // be linked.
    linkButton_->setEnabled(!repositoryID_.empty() && loadState_ == LoadState::loaded);
}

} // namespace qm::screens
