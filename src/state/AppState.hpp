#pragma once

// The one application state: the workspace data fetched from the server, the sign-in state,
// the user's messages and the repository connections, with every operation on them. It lives
// on the GUI thread; every field is read and written there. Each observable field has a read
// accessor and a change signal of its own, emitted on every write.
//
// Operations that wait are coroutines: they run on the GUI thread, suspend only while a client
// request runs on the global thread pool or a worker call runs on the worker's thread, and
// resume on the GUI thread. A caller may await the returned task or drop it; a dropped task
// runs to its end. None of them throws: failures end in errorMessage(). An operation resuming
// after the state was destroyed ends quietly.

#include "client/APIClient.hpp"
#include "client/WorkspaceRecords.hpp"
#include "platform/bookmarks/Bookmarks.hpp"
#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStore.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"
#include "repository_index/RepositoryScanner.hpp"
#include "state/Background.hpp"
#include "state/IndexSelfCheck.hpp"
#include "state/Seams.hpp"
#include "state/Settings.hpp"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm::app {

// What the state is built on. Every member left empty gets the real default.
struct AppStateServices {
    // Default: the file at Settings::defaultFilePath().
    std::shared_ptr<Settings> settings;
    // Default: DialogFolderChooser.
    std::shared_ptr<FolderChooser> folderChooser;
    // Default: DesktopWebOpener.
    std::shared_ptr<WebOpener> webOpener;
    // Default: SteadyClock.
    std::shared_ptr<Clock> clock;
    // The file services of the state's index store and of the worker's own store.
    index::RepositoryFileManager fileManager;
    // Starts and stops access to a granted folder in the sandboxed bookmark mode, for the
    // folder checks of the state and for the worker. Default: UnsandboxedAccess.
    std::shared_ptr<bookmarks::FolderAccess> folderAccess;
    // Scanner options handed to the worker.
    index::ScanOptions scanOptions;
};

// The hosted workspace server's address, compiled in.
QString hostedServerAddress();

class AppState : public QObject {
    Q_OBJECT

public:
    enum class RepositoryRefreshPresentation { silent, userInitiated };

    // Reads the settings, makes the client and loads the stored connections with the last
    // selection and its summary. Makes no request and writes no setting. Never fails. The
    // selection's stored snapshot is read on the pool afterwards and published on arrival
    // unless the selection changed or a snapshot was set meanwhile; storedRepositorySnapshotRead
    // says when that read has ended.
    explicit AppState(AppStateServices services = {}, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- Observable fields, in declared order ----

    // The server address as last entered, trimmed.
    const std::string& serverAddress() const { return serverAddress_; }
    // The sign-in e-mail, trimmed.
    const std::string& email() const { return email_; }
    // Never stored: every launch starts signed out.
    bool isAuthenticated() const { return isAuthenticated_; }
    const std::optional<client::HealthStatus>& health() const { return health_; }
    // Non-archived projects from the last full refresh, in the server's order.
    const std::vector<client::Project>& projects() const { return projects_; }
    // The last task fetch: the open tasks of refreshAll(), or the Tasks screen's filtered list.
    const std::vector<client::TaskItem>& tasks() const { return tasks_; }
    const std::vector<client::InboxEntry>& inbox() const { return inbox_; }
    const std::optional<std::string>& selectedProjectID() const { return selectedProjectID_; }
    void setSelectedProjectID(std::optional<std::string> id);
    // True while signIn, refreshAll or refreshTasks runs (the first of them to end clears it).
    bool isLoading() const { return isLoading_; }
    // The last success text; absent at first, never cleared. No screen needs to show it.
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    // The last failure's text, shown by the app-wide alert, which clears it.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> message);
    // The grant of the selected connection.
    const std::optional<index::RepositoryAuthorization>& repositoryAuthorization() const {
        return repositoryAuthorization_;
    }
    const std::vector<index::LocalRepositoryConnection>& repositoryConnections() const {
        return repositoryConnections_;
    }
    const std::optional<std::string>& selectedRepositoryID() const { return selectedRepositoryID_; }
    const std::optional<index::RepositoryIndexSnapshot>& repositorySnapshot() const {
        return repositorySnapshot_->snapshot;
    }
    const std::optional<index::LastSuccessfulIndexSummary>&
    lastSuccessfulRepositorySummary() const {
        return lastSuccessfulRepositorySummary_;
    }
    // The live indexing status of the selected connection (not the stored one).
    index::RepositoryIndexStatus repositoryStatus() const { return repositoryStatus_; }
    // The one-line progress or notice of repository work.
    const std::string& repositoryProgress() const { return repositoryProgress_; }
    void setRepositoryProgress(std::string progress);
    // Seconds per stage name, added up over every run since launch.
    const std::map<std::string, double>& repositoryStageDurations() const {
        return repositoryStageDurations_;
    }
    // A saved index state was found unusable; never set back.
    bool repositoryStateRecoveryRequired() const { return repositoryStateRecoveryRequired_; }
    bool repositoryAuthorizationNeedsRepair() const { return repositoryAuthorizationNeedsRepair_; }
    bool isRefreshingRepositoryInformation() const { return isRefreshingRepositoryInformation_; }
    // True from creation until the read of the selection's stored snapshot has ended.
    bool isReadingStoredRepositorySnapshot() const { return isReadingStoredRepositorySnapshot_; }

    // ---- Computed properties (signals below say when they may have changed) ----

    // With a selected id, the first project with that id (absent when none has it); without
    // one, the first project.
    std::optional<client::Project> selectedProject() const;
    // The open tasks (status neither "DONE" nor "CANCELLED") of the last refreshAll(). A
    // filtered fetch of the Tasks screen (refreshTasks) replaces tasks() but not this figure,
    // so the overview keeps counting the workspace's open tasks.
    std::int64_t openTaskCount() const { return openTaskCount_; }
    // Inbox entries whose processingStatus is "REVIEW_REQUIRED" or "NEW".
    std::int64_t reviewInboxCount() const;

    // ---- Plain members ----

    // The workspace client, for the screens that call it directly (on a pool thread).
    std::shared_ptr<client::APIClient> api() const { return api_; }
    // Whether an index run is in progress.
    bool isIndexing() const { return activeIndexingTask_.has_value(); }
    // Asks the running index run to stop; it ends with its cancelled outcome. The caller sets
    // the progress text it wants shown meanwhile.
    void cancelIndexing();
    Settings& settings() const { return *services_.settings; }
    // Quitting: aborts every client request in flight (also the screens' own) and fails later
    // ones, and stops the index run and the metadata refresh at their next check. Nothing is
    // awaited. The destructor does it too.
    void stopAllWork();

    // ---- Workspace operations ----

    void updateServerAddress(std::string address);
    void saveEmail(std::string email);
    // A success of checkHealth, signIn, refreshAll or refreshTasks clears the error shown when
    // it began, unless another failure was reported while it waited.
    QCoro::Task<> checkHealth();
    QCoro::Task<> signIn(std::string password);
    QCoro::Task<> refreshAll();
    QCoro::Task<> refreshTasks(std::string filter, std::optional<std::string> projectID,
                               std::optional<std::string> status);
    // The sends below end true when the server took the record, then refresh everything; a
    // failure of that refresh is reported as any refresh failure and still ends true (the
    // record exists, so the caller may clear what the user typed). False when the send failed.
    QCoro::Task<bool> capture(std::string title, std::string content,
                              std::optional<std::string> url);
    QCoro::Task<bool> captureCompanionTranscript(std::string title, std::string content,
                                                 std::string sourceType);
    QCoro::Task<bool> addConversation(std::string title, std::string content,
                                      std::optional<std::string> sourceURL,
                                      std::optional<std::string> projectID);
    QCoro::Task<bool> importConversationURL(std::string url, std::string title,
                                            std::optional<std::string> projectID);
    QCoro::Task<bool> createProject(std::string name, std::string objective,
                                    std::string nextAction);
    QCoro::Task<bool> createTask(std::string title, std::optional<std::string> projectID);
    // Opens the server address plus `path` in the browser; nothing when the address is no URL.
    void openWebWorkspace(const std::string& path);

    // ---- Repository connection operations ----

    void selectRepository(const std::string& id);
    QCoro::Task<> validateStoredRepositoryAuthorizations();
    // Starts a metadata refresh of the selected connection (cancelling the previous one); the
    // task ends with the refresh.
    QCoro::Task<> refreshRepositoryInformation(RepositoryRefreshPresentation presentation);
    void removeSelectedConnection();
    void assignSelectedRepository(const client::Project& project, const std::string& backendName,
                                  const std::string& backendID,
                                  const std::optional<std::string>& backendRemote);

    // ---- Folder authorization ----

    // Both ask the folder chooser first. chooseRepository's task ends when the connection is
    // published; reselectLocalRepositoryFolder's when the refresh it starts has ended.
    QCoro::Task<> chooseRepository();
    QCoro::Task<> reselectLocalRepositoryFolder();

    // ---- Index runs ----

    // Starts a run of the selected grant unless one is active; the task ends with the run.
    QCoro::Task<> indexRepository(bool forceFull);
    void discardRepositoryIndexState();
    IndexSelfCheckResult runIndexSelfCheck() const;

signals:
    void serverAddressChanged();
    void emailChanged();
    void isAuthenticatedChanged();
    void healthChanged();
    void projectsChanged();
    void tasksChanged();
    void inboxChanged();
    void selectedProjectIDChanged();
    void isLoadingChanged();
    void statusMessageChanged();
    void errorMessageChanged();
    void repositoryAuthorizationChanged();
    void repositoryConnectionsChanged();
    void selectedRepositoryIDChanged();
    void repositorySnapshotChanged();
    void lastSuccessfulRepositorySummaryChanged();
    void repositoryStatusChanged();
    void repositoryProgressChanged();
    void repositoryStageDurationsChanged();
    void repositoryStateRecoveryRequiredChanged();
    void repositoryAuthorizationNeedsRepairChanged();
    void isRefreshingRepositoryInformationChanged();
    // Computed and plain members.
    void selectedProjectChanged();
    void openTaskCountChanged();
    void reviewInboxCountChanged();
    void isIndexingChanged();
    // The read of the stored snapshot begun at creation has ended (published or dropped).
    void storedRepositorySnapshotRead();

private:
    struct ActiveIndexRun {
        std::stop_source stop;
        std::uint64_t generation = 0;
        std::string connectionID;
        // The progress line's write count when the stop was asked for: the line still holds
        // what the canceller wrote while the count is unchanged.
        std::optional<std::uint64_t> progressWritesAtStop;
        // The connection's state was discarded meanwhile: the state the run saves goes too.
        bool discardStateOnEnd = false;
    };

    // What a run of a connection not shown left to show when it is selected again.
    struct KeptRunFailure {
        index::RepositoryIndexStatus status = index::RepositoryIndexStatus::failed;
        std::string progress;
        std::string message;
        bool needsRepair = false;
        bool recoveryRequired = false;
    };

    // Writers of the observable fields: each assigns and emits.
    void setServerAddressField(std::string value);
    void setEmailField(std::string value);
    void setIsAuthenticated(bool value);
    void setHealth(std::optional<client::HealthStatus> value);
    void setProjects(std::vector<client::Project> value);
    void setTasks(std::vector<client::TaskItem> value);
    void setInbox(std::vector<client::InboxEntry> value);
    void setIsLoading(bool value);
    void setStatusMessage(std::string value);
    void setRepositoryAuthorization(std::optional<index::RepositoryAuthorization> value);
    void setRepositoryConnections(std::vector<index::LocalRepositoryConnection> value);
    void setSelectedRepositoryID(std::optional<std::string> value);
    // A snapshot set here is never reused by a run: it may be of another parser.
    void setRepositorySnapshot(std::optional<index::RepositoryIndexSnapshot> value);
    void setLastSuccessfulRepositorySummary(std::optional<index::LastSuccessfulIndexSummary> value);
    void setRepositoryStatus(index::RepositoryIndexStatus value);
    void setRepositoryStageDurations(std::map<std::string, double> value);
    void setRepositoryStateRecoveryRequired(bool value);
    void setRepositoryAuthorizationNeedsRepair(bool value);
    void setIsRefreshingRepositoryInformation(bool value);
    void setOpenTaskCount(std::int64_t value);

    // Reports a failure: the error's user-facing text.
    void reportError(const std::exception_ptr& error);
    // Signs out on an unauthenticated answer to a request sent while `signInsBefore` sign-ins
    // had succeeded, that is with the session that is still current.
    void signOutIfUnauthorized(const std::exception_ptr& error, std::uint64_t signInsBefore);
    // Absent when the stored address may be sent to; else the failure to report.
    std::optional<std::string> unusableServerAddress() const;
    // Runs `call` on the pool; on success shows onSuccess(answer) and refreshes everything.
    template <class Call, class Success>
    QCoro::Task<bool> sendThenRefresh(Call call, Success onSuccess);
    // refreshAll, counting failures reported since `reportsBefore` as reported meanwhile.
    QCoro::Task<> refreshAllSince(std::uint64_t reportsBefore);
    // Clears the error message unless a failure was reported since `reportsBefore`.
    void clearErrorUnlessReportedSince(std::uint64_t reportsBefore);

    void publishRepositorySnapshot(std::optional<index::RepositoryIndexSnapshot> value,
                                   bool madeByThisParser);
    // The published snapshot for a run to reuse records of, when a run of this parser made it.
    std::shared_ptr<const index::RepositoryIndexSnapshot> reusableRepositorySnapshot() const;
    QCoro::Task<> readStoredRepositorySnapshot(std::string connectionID,
                                               index::RepositoryAuthorization authorization,
                                               std::uint64_t writesBefore);
    const index::LocalRepositoryConnection* findConnection(const std::string& id) const;
    bool isSelected(const std::string& id) const;
    void applyRepositoryProgress(const index::RepositoryIndexProgress& progress,
                                 std::uint64_t runGeneration);
    void finishIndexRun(const index::RepositoryAuthorization& authorization, std::uint64_t grant,
                        Outcome<index::RepositoryScanResult> outcome, bool cancelled);
    void applyIndexRunOutcome(const index::RepositoryAuthorization& authorization,
                              Outcome<index::RepositoryScanResult> outcome);
    void settleCancelledIndexRun(bool shown);
    // Asks the run to stop, remembering the progress line as it reads now.
    void requestIndexRunStop();
    // A connection's grant changes when its folder is chosen again or it is removed, not when
    // its bookmark is merely renewed; what was read or indexed under an earlier grant is not
    // applied to it.
    std::uint64_t grantOf(const std::string& id) const;
    void renewGrant(const std::string& id);
    bool holdsGrant(const std::string& id, std::uint64_t grant) const;
    // Raises what a run left for the connection `id` while it was not shown.
    void showKeptRunFailure(const std::string& id);
    void raiseRunFailure(const KeptRunFailure& failure);
    QCoro::Task<Outcome<index::RepositoryMetadataResult>>
    readMetadataOutcome(index::RepositoryAuthorization authorization);
    void applyMetadata(index::LocalRepositoryConnection& connection,
                       const index::RepositoryMetadataResult& result) const;
    void saveConnectionsIgnoringFailure(const std::vector<index::LocalRepositoryConnection>& list);
    // The saved list read back holds `id` with exactly `bookmark`; the stored entry, or absent.
    std::optional<index::LocalRepositoryConnection>
    readBackConnection(const std::string& id, const std::string& bookmark) const;
    // Resolves and checks the stored grant once; returns the folder whose access was started
    // (to be stopped by the caller), or absent when none was. Throws on failure.
    std::optional<std::string> openStoredGrant(const index::LocalRepositoryConnection& stored);

    AppStateServices services_;
    index::RepositoryIndexStore repositoryStore_;

    std::string serverAddress_;
    std::string email_;
    bool isAuthenticated_ = false;
    std::optional<client::HealthStatus> health_;
    std::vector<client::Project> projects_;
    std::vector<client::TaskItem> tasks_;
    std::vector<client::InboxEntry> inbox_;
    std::optional<std::string> selectedProjectID_;
    bool isLoading_ = false;
    std::optional<std::string> statusMessage_;
    std::optional<std::string> errorMessage_;
    std::optional<index::RepositoryAuthorization> repositoryAuthorization_;
    std::vector<index::LocalRepositoryConnection> repositoryConnections_;
    std::optional<std::string> selectedRepositoryID_;
    // Shared with the run that reuses its records, so replacing it here never frees what the
    // worker reads. Reused only when this parser made it (a run of this process, or a stored
    // snapshot the store vouches for).
    struct PublishedSnapshot {
        std::optional<index::RepositoryIndexSnapshot> snapshot;
        bool madeByThisParser = false;
    };
    std::shared_ptr<PublishedSnapshot> repositorySnapshot_ = std::make_shared<PublishedSnapshot>();
    std::optional<index::LastSuccessfulIndexSummary> lastSuccessfulRepositorySummary_;
    index::RepositoryIndexStatus repositoryStatus_ = index::RepositoryIndexStatus::notConfigured;
    std::string repositoryProgress_ = "Choose a repository to begin.";
    std::map<std::string, double> repositoryStageDurations_;
    bool repositoryStateRecoveryRequired_ = false;
    bool repositoryAuthorizationNeedsRepair_ = false;
    bool isRefreshingRepositoryInformation_ = false;
    bool isReadingStoredRepositorySnapshot_ = false;

    std::int64_t openTaskCount_ = 0;
    // Counts the failures reported, so an operation can tell whether another one reported
    // something while it waited.
    std::uint64_t errorReports_ = 0;
    // Counts the snapshot writes, so the stored snapshot read at creation replaces none.
    std::uint64_t repositorySnapshotWrites_ = 0;
    std::uint64_t indexRunGeneration_ = 0;
    std::uint64_t repositoryProgressWrites_ = 0;
    // Counts the successful sign-ins: a 401 to a request sent before the latest one says
    // nothing of the session now held.
    std::uint64_t signIns_ = 0;
    std::map<std::string, KeptRunFailure> keptRunFailures_;
    std::map<std::string, std::uint64_t> grants_;
    std::uint64_t grantChanges_ = 0;

    std::optional<ActiveIndexRun> activeIndexingTask_;
    std::optional<std::stop_source> activeRepositoryRefreshTask_;
    std::optional<std::chrono::steady_clock::time_point> repositoryStageStartedAt_;

    std::shared_ptr<client::APIClient> api_;
    // Last: destroyed first, so its thread has ended before the members above go.
    std::unique_ptr<index::RepositoryIndexWorker> repositoryWorker_;
};

} // namespace qm::app
