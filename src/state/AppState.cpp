// The state itself: creation, the field writers and the computed properties. The operations
// are in AppStateWorkspace.cpp, AppStateRepository.cpp, AppStateAuthorization.cpp and
// AppStateIndexRun.cpp.

#include "state/AppState.hpp"

#include "state/ConnectionGrant.hpp"
#include "state/ServerAddress.hpp"
#include "state/UserText.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace qm::app {

QString hostedServerAddress() {
    // The macro has to expand to a string literal, since QStringLiteral works at compile time.
    return QStringLiteral(QM_HOSTED_SERVER_ADDRESS);
}

namespace {

// Fills in each of these services that the caller left null and keeps those it supplied, so a
// caller can replace just some. It runs in the constructor's initialiser list, which lets the body
// use the settings without a null test.
AppStateServices withDefaults(AppStateServices services) {
    if (!services.settings) {
        services.settings = std::make_shared<Settings>(Settings::defaultFilePath());
    }
    if (!services.folderChooser) {
        services.folderChooser = std::make_shared<DialogFolderChooser>();
    }
    if (!services.webOpener) {
        services.webOpener = std::make_shared<DesktopWebOpener>();
    }
    if (!services.clock) {
        services.clock = std::make_shared<SteadyClock>();
    }
    if (!services.folderAccess) {
        services.folderAccess = std::make_shared<bookmarks::UnsandboxedAccess>();
    }
    return services;
}

// The client's base URL for a stored address: the address when it parses as a URL (a relative
// one included), else the local development server.
std::string clientBaseURL(const std::string& address) {
    if (parsesAsURL(address)) {
        return address;
    }
    return "http://127.0.0.1:3000";
}

} // namespace

// Restores the stored state by writing the members directly instead of through the writers, so no
// signal is sent during construction. The order matters: connections are loaded before the
// selection is checked against them, and the selection is settled before its authorization and
// summary are read.
AppState::AppState(AppStateServices services, QObject* parent)
    : QObject(parent)
    , services_(withDefaults(std::move(services)))
    , repositoryStore_(services_.fileManager) {
    index::RepositoryIndexWorker::Options workerOptions;
    workerOptions.scan = services_.scanOptions;
    workerOptions.access = services_.folderAccess;
    // The worker gets a store of its own instead of sharing repositoryStore_, as a store instance
    // is bound to one thread.
    repositoryWorker_ = std::make_unique<index::RepositoryIndexWorker>(
        index::RepositoryIndexer{}, index::RepositoryIndexStore(services_.fileManager),
        std::move(workerOptions));

    const auto storedAddress = services_.settings->text(Settings::serverAddressKey);
    // The field keeps the stored text as it is, even when it does not parse; only the client below
    // is given the fallback address.
    serverAddress_ =
        storedAddress ? storedAddress->toStdString() : hostedServerAddress().toStdString();
    const auto storedEmail = services_.settings->text(Settings::emailKey);
    email_ = storedEmail ? storedEmail->toStdString() : std::string();
    api_ = std::make_shared<client::APIClient>(clientBaseURL(serverAddress_));

    repositoryConnections_ = repositoryStore_.connections();
    const auto storedSelection = services_.settings->text(Settings::selectedRepositoryIDKey);
    // A stored id counts only if a connection still has it. Otherwise the first connection is
    // selected, and with no connections the selection stays absent.
    if (storedSelection && findConnection(storedSelection->toStdString())) {
        selectedRepositoryID_ = storedSelection->toStdString();
    } else if (!repositoryConnections_.empty()) {
        selectedRepositoryID_ = repositoryConnections_.front().id;
    }
    // Points into repositoryConnections_ and is valid only while that vector is unchanged, which
    // is why the timer's lambda below copies the id.
    const auto* selected = selectedRepositoryID_ ? findConnection(*selectedRepositoryID_) : nullptr;
    if (selected) {
        repositoryAuthorization_ = authorizationOf(*selected);
        lastSuccessfulRepositorySummary_ = repositoryStore_.summary(*repositoryAuthorization_);
        // A stored summary is the sign of an earlier successful run, so the status starts as
        // current; without one the repository is merely ready to be indexed.
        repositoryStatus_ = lastSuccessfulRepositorySummary_ ? index::RepositoryIndexStatus::current
                                                             : index::RepositoryIndexStatus::ready;
        repositoryAuthorizationNeedsRepair_ = needsRepair(*selected);
        if (repositoryAuthorizationNeedsRepair_) {
            repositoryProgress_ =
                "Quillmere Companion has been updated to use persistent Linux folder access. "
                "Select the local checkout once to complete the migration.";
        }
        // The snapshot can be tens of megabytes: it is read on the pool from the event loop's
        // first turn, when the first window has been shown, so that window does not wait for it.
        isReadingStoredRepositorySnapshot_ = true;
        // Passing this as the context cancels the call if the state is destroyed first. The write
        // count is captured now, so a snapshot set before the event loop's first turn is noticed
        // there.
        QTimer::singleShot(0, this,
                           [this, id = selected->id, authorization = *repositoryAuthorization_,
                            writes = repositorySnapshotWrites_] {
                               readStoredRepositorySnapshot(id, authorization, writes);
                           });
    }
}

QCoro::Task<> AppState::readStoredRepositorySnapshot(std::string connectionID,
                                                     index::RepositoryAuthorization authorization,
                                                     std::uint64_t writesBefore) {
    const QPointer<AppState> self(this);
    // The selection or the snapshot may have changed since construction, and then the read is
    // skipped altogether. The flag is still cleared and the signal sent, so code waiting for the
    // read to end is not left waiting.
    if (!isSelected(connectionID) || repositorySnapshotWrites_ != writesBefore) {
        isReadingStoredRepositorySnapshot_ = false;
        emit storedRepositorySnapshotRead();
        co_return;
    }
    // A store of its own: a store instance belongs to one thread.
    auto future =
        onPool([manager = services_.fileManager, authorization = std::move(authorization)] {
            const index::RepositoryIndexStore store(manager);
            // Whether a re-index may reuse its records. Shared, since awaiting the future
            // copies its result: the snapshot itself is never copied, nor held twice.
            return std::make_shared<std::pair<std::optional<index::RepositoryIndexSnapshot>, bool>>(
                store.diagnostics(authorization), store.diagnosticsMadeByThisParser(authorization));
        });
    auto outcome = co_await future;
    // After the await the state may be gone, so this test comes before the first use of a member.
    if (!self) {
        co_return;
    }
    isReadingStoredRepositorySnapshot_ = false;
    // Dropped when the selection moved on or a run or another operation set a snapshot since.
    if (outcome.value && (*outcome.value)->first && isSelected(connectionID) &&
        repositorySnapshotWrites_ == writesBefore) {
        auto& [snapshot, madeByThisParser] = **outcome.value;
        // Calls the publishing method directly to pass on the parser flag, which
        // setRepositorySnapshot would set to false.
        publishRepositorySnapshot(std::move(snapshot), madeByThisParser);
    }
    // Sent last, when the flag is cleared and any snapshot is published, so a receiver sees the
    // final state.
    emit storedRepositorySnapshotRead();
}

AppState::~AppState() {
    // Done here, while the members that the stop requests go through still exist.
    stopAllWork();
}

void AppState::stopAllWork() {
    // The pool's requests end at once and a run in flight stops at its next cancellation point,
    // so neither the pool nor the worker's thread holds up the exit.
    api_->stopAll();
    // Both tasks are only asked to stop; nothing here waits for them. Either may be null when no
    // such work is active.
    if (activeIndexingTask_) {
        activeIndexingTask_->stop.request_stop();
    }
    if (activeRepositoryRefreshTask_) {
        activeRepositoryRefreshTask_->request_stop();
    }
}

// ---- Writers ----

void AppState::setSelectedProjectID(std::optional<std::string> id) {
    // Like the writers below, it stores the value first and then emits without comparing, so
    // receivers read the new value and also hear of a write that changes nothing. The second
    // signal is for selectedProject, which is computed from this id.
    selectedProjectID_ = std::move(id);
    emit selectedProjectIDChanged();
    emit selectedProjectChanged();
}

void AppState::setErrorMessage(std::optional<std::string> message) {
    // Only real messages are counted, not clearing. The count also rises when the same text is
    // reported twice, which comparing texts would not show.
    if (message) {
        ++errorReports_;
    }
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

void AppState::setRepositoryProgress(std::string progress) {
    repositoryProgress_ = std::move(progress);
    // Counts each write, so a write of the same text can still be told apart from none.
    ++repositoryProgressWrites_;
    emit repositoryProgressChanged();
}

void AppState::setServerAddressField(std::string value) {
    serverAddress_ = std::move(value);
    emit serverAddressChanged();
}

void AppState::setEmailField(std::string value) {
    email_ = std::move(value);
    emit emailChanged();
}

void AppState::setIsAuthenticated(bool value) {
    isAuthenticated_ = value;
    emit isAuthenticatedChanged();
}

void AppState::setHealth(std::optional<client::HealthStatus> value) {
    health_ = std::move(value);
    emit healthChanged();
}

void AppState::setProjects(std::vector<client::Project> value) {
    projects_ = std::move(value);
    emit projectsChanged();
    // selectedProject is looked up in this list, so it can change while the selected id stays the
    // same.
    emit selectedProjectChanged();
}

void AppState::setTasks(std::vector<client::TaskItem> value) {
    tasks_ = std::move(value);
    emit tasksChanged();
}

void AppState::setInbox(std::vector<client::InboxEntry> value) {
    inbox_ = std::move(value);
    emit inboxChanged();
    // The count is computed from the inbox and has no writer of its own, so its signal is sent
    // here.
    emit reviewInboxCountChanged();
}

void AppState::setIsLoading(bool value) {
    isLoading_ = value;
    emit isLoadingChanged();
}

void AppState::setStatusMessage(std::string value) {
    statusMessage_ = std::move(value);
    emit statusMessageChanged();
}

void AppState::setRepositoryAuthorization(std::optional<index::RepositoryAuthorization> value) {
    repositoryAuthorization_ = std::move(value);
    emit repositoryAuthorizationChanged();
}

void AppState::setRepositoryConnections(std::vector<index::LocalRepositoryConnection> value) {
    repositoryConnections_ = std::move(value);
    emit repositoryConnectionsChanged();
}

void AppState::setSelectedRepositoryID(std::optional<std::string> value) {
    selectedRepositoryID_ = std::move(value);
    emit selectedRepositoryIDChanged();
}

void AppState::setRepositorySnapshot(std::optional<index::RepositoryIndexSnapshot> value) {
    // With false, a snapshot set this way is shown but not offered for reuse by
    // reusableRepositorySnapshot.
    publishRepositorySnapshot(std::move(value), false);
}

void AppState::publishRepositorySnapshot(std::optional<index::RepositoryIndexSnapshot> value,
                                         bool madeByThisParser) {
    // A new holder each time: a run may still read the one replaced. That one lives until the
    // views have let go of it on the signal.
    const auto replaced = std::exchange(
        repositorySnapshot_,
        std::make_shared<PublishedSnapshot>(PublishedSnapshot{std::move(value), madeByThisParser}));
    // Raised before the signal, so a receiver already sees the new count. The stored-snapshot read
    // compares it to find out whether its result is out of date.
    ++repositorySnapshotWrites_;
    emit repositorySnapshotChanged();
}

std::shared_ptr<const index::RepositoryIndexSnapshot> AppState::reusableRepositorySnapshot() const {
    // The holder is used without a null test, so there must be one at all times; having no
    // snapshot is expressed by the empty optional inside it, as publishRepositorySnapshot does.
    if (!repositorySnapshot_->snapshot || !repositorySnapshot_->madeByThisParser) {
        return nullptr;
    }
    // The returned pointer aims at the snapshot but shares ownership of the whole holder. A run
    // can therefore keep reading it after a newer one is published, and nothing is copied.
    return {repositorySnapshot_, &*repositorySnapshot_->snapshot};
}

void AppState::setLastSuccessfulRepositorySummary(
    std::optional<index::LastSuccessfulIndexSummary> value) {
    lastSuccessfulRepositorySummary_ = std::move(value);
    emit lastSuccessfulRepositorySummaryChanged();
}

void AppState::setRepositoryStatus(index::RepositoryIndexStatus value) {
    repositoryStatus_ = value;
    emit repositoryStatusChanged();
}

void AppState::setRepositoryStageDurations(std::map<std::string, double> value) {
    repositoryStageDurations_ = std::move(value);
    emit repositoryStageDurationsChanged();
}

void AppState::setRepositoryStateRecoveryRequired(bool value) {
    repositoryStateRecoveryRequired_ = value;
    emit repositoryStateRecoveryRequiredChanged();
}

void AppState::setRepositoryAuthorizationNeedsRepair(bool value) {
    repositoryAuthorizationNeedsRepair_ = value;
    emit repositoryAuthorizationNeedsRepairChanged();
}

void AppState::setIsRefreshingRepositoryInformation(bool value) {
    isRefreshingRepositoryInformation_ = value;
    emit isRefreshingRepositoryInformationChanged();
}

void AppState::setOpenTaskCount(std::int64_t value) {
    openTaskCount_ = value;
    emit openTaskCountChanged();
}

// ---- Computed properties ----

std::optional<client::Project> AppState::selectedProject() const {
    // With no id chosen, the first project stands in. An id that no project has gives no project,
    // not the first, so an explicit choice is never swapped for another.
    if (!selectedProjectID_) {
        if (projects_.empty()) {
            return std::nullopt;
        }
        return projects_.front();
    }
    const auto found = std::find_if(projects_.begin(), projects_.end(), [&](const auto& project) {
        return project.id == *selectedProjectID_;
    });
    if (found == projects_.end()) {
        return std::nullopt;
    }
    return *found;
}

std::int64_t AppState::reviewInboxCount() const {
    return std::count_if(inbox_.begin(), inbox_.end(), [](const auto& entry) {
        // Entries with the statuses NEW, REVIEW_REQUIRED and some third value count as 2.
        return entry.processingStatus == "REVIEW_REQUIRED" || entry.processingStatus == "NEW";
    });
}

// ---- Helpers shared by the operations ----

const index::LocalRepositoryConnection* AppState::findConnection(const std::string& id) const {
    const auto found = std::find_if(repositoryConnections_.begin(), repositoryConnections_.end(),
                                    [&](const auto& connection) { return connection.id == id; });
    // The pointer refers to an element of repositoryConnections_, so it must not be kept across an
    // await or a call to setRepositoryConnections.
    return found == repositoryConnections_.end() ? nullptr : &*found;
}

bool AppState::isSelected(const std::string& id) const {
    // False when nothing is selected, whatever the id.
    return selectedRepositoryID_ && *selectedRepositoryID_ == id;
}

void AppState::reportError(const std::exception_ptr& error) {
    setErrorMessage(describeError(error));
}

void AppState::signOutIfUnauthorized(const std::exception_ptr& error, std::uint64_t signInsBefore) {
    // The caller passes the sign-in count from before its request. If that was 3 and is now 4, the
    // user has signed in again meanwhile, and a refusal of the older request says nothing about
    // the new session.
    if (signIns_ != signInsBefore) {
        return;
    }
    try {
        // An exception_ptr shows its type only by being thrown again, and it must not be null
        // here. Errors other than an unauthorized APIError are swallowed and leave the sign-in as
        // it is; reporting them is the job of reportError.
        std::rethrow_exception(error);
    } catch (const client::APIError& failure) {
        if (failure.isUnauthorized()) {
            setIsAuthenticated(false);
        }
    } catch (...) {
    }
}

} // namespace qm::app
