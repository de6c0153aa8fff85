// The repository connection operations: selecting, the start-up check of every stored grant,
// the metadata refresh, removing and linking a connection.

#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositorySecurityError.hpp"
#include "state/AppState.hpp"
#include "state/Background.hpp"
#include "state/ConnectionGrant.hpp"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <iostream>

namespace qm::app {

namespace {

using index::RepositorySecurityError;

void logLine(const std::string& line) {
    std::cout << line << std::endl;
}

} // namespace

// Switches the view to one connection and loads its saved summary and diagnostics from the store.
// The connection must already be in the list; an unknown id leaves the current selection as it
// was.
void AppState::selectRepository(const std::string& id) {
    const auto* connection = findConnection(id);
    if (!connection) {
        return;
    }
    // A copy, so that the steps below do not depend on a pointer into the connection list while
    // state is being changed.
    const auto chosen = *connection;
    setSelectedRepositoryID(id);
    services_.settings->setText(Settings::selectedRepositoryIDKey, QString::fromStdString(id));
    setRepositoryAuthorization(authorizationOf(chosen));
    // The store is asked with the authorization set just above, so that setter has to run first.
    setLastSuccessfulRepositorySummary(repositoryStore_.summary(*repositoryAuthorization_));
    publishRepositorySnapshot(
        repositoryStore_.diagnostics(*repositoryAuthorization_),
        repositoryStore_.diagnosticsMadeByThisParser(*repositoryAuthorization_));
    // The status follows from the summary: with a saved one the connection shows as current,
    // without one as ready to be indexed.
    setRepositoryStatus(lastSuccessfulRepositorySummary_ ? index::RepositoryIndexStatus::current
                                                         : index::RepositoryIndexStatus::ready);
    setRepositoryAuthorizationNeedsRepair(needsRepair(chosen));
    if (repositoryAuthorizationNeedsRepair_) {
        setRepositoryProgress(lostAccessText);
    }
    // Comes last because a kept failure sets its own status and progress line and may raise the
    // repair flag; the setters above would overwrite it.
    showKeptRunFailure(id);
}

// Changes only the entry passed in. The callers hand over an element of a copied list and then
// publish and save that list themselves.
void AppState::applyMetadata(index::LocalRepositoryConnection& connection,
                             const index::RepositoryMetadataResult& result) const {
    if (result.replacementBookmark) {
        connection.securityScopedBookmark = *result.replacementBookmark;
    }
    connection.branch = result.identity.branch;
    connection.headCommit = result.identity.headCommit;
    connection.dirty = result.identity.dirty;
    // A read without a remote leaves the earlier remote in place, whereas branch, head commit and
    // dirty flag are overwritten every time.
    if (result.identity.remoteURL) {
        connection.sanitizedLocalRemote = result.identity.remoteURL;
    }
    connection.repositoryFingerprint = result.identity.fingerprint;
    connection.updatedAt = time::LocalDate::now();
}

// Lets no exception from the save out, so it can serve as the rollback inside a catch block
// without replacing the failure being reported there.
void AppState::saveConnectionsIgnoringFailure(
    const std::vector<index::LocalRepositoryConnection>& list) {
    try {
        repositoryStore_.saveConnections(list);
    } catch (...) {
        // The in-memory list keeps the change; the next successful save writes it.
        logLine("[RepositoryConnections] save=failed");
    }
}

// Checks the stored grants one after another, waiting for each metadata read before starting the
// next. A failed check leaves the entry unchanged and raises the repair flag only if that
// connection is the selected one.
QCoro::Task<> AppState::validateStoredRepositoryAuthorizations() {
    const QPointer<AppState> self(this);
    // The loop runs over a copy because it suspends at each read, and the member list may be
    // replaced meanwhile, which would invalidate the iteration.
    const auto stored = repositoryConnections_;
    bool changed = false;
    for (const auto& connection : stored) {
        if (needsRepair(connection)) {
            if (isSelected(connection.id)) {
                setRepositoryAuthorizationNeedsRepair(true);
            }
            continue;
        }
        // Noted before the wait and compared after it. If the number is 0 here and the folder is
        // chosen again during the read, renewGrant stores at least 1, holdsGrant answers false and
        // the result is dropped.
        const auto grant = grantOf(connection.id);
        auto read = readMetadataOutcome(authorizationOf(connection));
        auto outcome = co_await read;
        // The object may be destroyed during the wait, so this test must come before any member is
        // touched.
        if (!self) {
            co_return;
        }
        // The folder may have been chosen again meanwhile: what the old grant gave is dropped.
        if (!holdsGrant(connection.id, grant)) {
            logLine("[RepositoryBookmark] startupValidation=superseded connection=" +
                    connection.id.substr(0, 12));
            continue;
        }
        if (outcome.error) {
            if (isSelected(connection.id)) {
                setRepositoryAuthorizationNeedsRepair(true);
            }
            logLine("[RepositoryBookmark] startupValidation=needsRepair connection=" +
                    connection.id.substr(0, 12));
            continue;
        }
        // Starts from the present list, not from `stored`, so changes made during the waits
        // survive. The entry is certain to exist: holdsGrant has just found the connection and
        // nothing has suspended since.
        auto list = repositoryConnections_;
        const auto entry = std::find_if(list.begin(), list.end(),
                                        [&](const auto& item) { return item.id == connection.id; });
        applyMetadata(*entry, *outcome.value);
        setRepositoryConnections(std::move(list));
        changed = true;
    }
    // One save after the loop covers all the updated entries.
    if (changed) {
        saveConnectionsIgnoringFailure(repositoryConnections_);
    }
}

// Turns the worker's completion into something a coroutine can await. A failure comes back as a
// value in the outcome, so callers can first check whether the result still matters. The
// authorization is taken by value because the coroutine may outlive the caller's temporary. No
// member is used after the wait, so no check for a destroyed object is needed here.
QCoro::Task<Outcome<index::RepositoryMetadataResult>>
AppState::readMetadataOutcome(index::RepositoryAuthorization authorization) {
    WorkerCompletion completion;
    auto result = repositoryWorker_->metadata(std::move(authorization), completion.finisher());
    auto done = completion.future();
    co_await done;
    co_return outcomeOf(result);
}

// Reads the metadata of the selected connection again and applies it only if that connection is
// still shown. The presentation decides how much the user hears: messages appear only for a
// refresh they started, while a lost grant raises the repair flag either way.
QCoro::Task<> AppState::refreshRepositoryInformation(RepositoryRefreshPresentation presentation) {
    const QPointer<AppState> self(this);
    // The newest refresh wins. The stop request does not reach the worker; the earlier read runs
    // to its end and a successful result is then dropped at the token check.
    if (activeRepositoryRefreshTask_) {
        activeRepositoryRefreshTask_->request_stop();
    }
    if (!selectedRepositoryID_ || !findConnection(*selectedRepositoryID_)) {
        co_return;
    }
    // Copied because the selection may change during the wait; the result belongs to the
    // connection that was selected at the start.
    const std::string id = *selectedRepositoryID_;
    const bool userInitiated = presentation == RepositoryRefreshPresentation::userInitiated;
    // Eight characters of a random UUID, used only to tell the log lines of different refreshes
    // apart.
    const std::string operation =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8).toStdString();
    setIsRefreshingRepositoryInformation(true);
    std::stop_source stop;
    activeRepositoryRefreshTask_ = stop;
    const auto token = stop.get_token();

    auto read = readMetadataOutcome(authorizationOf(*findConnection(id)));
    auto outcome = co_await read;
    if (!self) {
        co_return;
    }
    // Nothing is published into another connection's view.
    const bool stillShown = isSelected(id);
    if (!outcome.error) {
        auto list = repositoryConnections_;
        const auto entry =
            std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
        // Three things may have happened during the wait: a newer refresh began, another
        // connection was selected, or this one was removed. Any of them discards the result.
        if (!token.stop_requested() && stillShown && entry != list.end()) {
            applyMetadata(*entry, *outcome.value);
            setRepositoryConnections(list);
            saveConnectionsIgnoringFailure(repositoryConnections_);
            if (userInitiated) {
                // The wording follows the remote found by this read, not the stored one, which
                // applyMetadata may have kept from earlier.
                setStatusMessage(outcome.value->identity.remoteURL
                                     ? "Repository information refreshed."
                                     : "Repository information refreshed. No Git remote is "
                                       "configured.");
            }
            logLine("[RepositoryMetadata] operation=" + operation + " result=success");
        }
    } else {
        // Thrown again so that the catch clauses can sort the failure by type. A cancelled read
        // ends silently.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const RepositorySecurityError& failure) {
            using Case = RepositorySecurityError::Case;
            const auto errorCase = failure.errorCase();
            if (isLostAccess(errorCase)) {
                if (stillShown) {
                    setRepositoryAuthorizationNeedsRepair(true);
                    if (userInitiated) {
                        setErrorMessage(lostAccessText);
                    }
                }
            } else if (errorCase == Case::invalidRoot || errorCase == Case::repositoryUnavailable) {
                // A missing folder gives a message but does not raise the repair flag, unlike lost
                // access.
                if (stillShown && userInitiated) {
                    setErrorMessage(
                        "The local folder is no longer available. Reselect the folder.");
                }
            } else if (errorCase == Case::notGitRepository) {
                if (stillShown && userInitiated) {
                    setErrorMessage("The selected folder is not a Git repository.");
                }
            } else {
                // Other security cases count as a partial result, not an error: the user gets a
                // status line and the log gets an entry even when the connection is no longer
                // shown.
                if (stillShown && userInitiated) {
                    setStatusMessage("Repository information refresh completed with limited "
                                     "metadata.");
                }
                logLine("[RepositoryMetadata] operation=" + operation + " result=partial");
            }
        } catch (const index::RepositoryIndexCancelled&) {
        } catch (...) {
            if (stillShown && userInitiated) {
                setStatusMessage("Repository information refresh completed with limited metadata.");
            }
            logLine("[RepositoryMetadata] operation=" + operation + " result=partial");
        }
    }
    if (stillShown) {
        setIsRefreshingRepositoryInformation(false);
    }
}

// Forgets the selected connection locally and moves the selection to the first one left, or clears
// the view when none is.
void AppState::removeSelectedConnection() {
    if (!selectedRepositoryID_) {
        return;
    }
    const std::string removed = *selectedRepositoryID_;
    // The run is asked to stop but not awaited; finishIndexRun deals with its end later, when the
    // connection is already gone.
    if (activeIndexingTask_ && activeIndexingTask_->connectionID == removed) {
        requestIndexRunStop();
    }
    // Makes late results fail holdsGrant even if the same repository is connected again under the
    // same id. A run that noted grant 2 sees 3 after the removal and 4 after a new authorization,
    // never 2 again.
    renewGrant(removed);
    auto list = repositoryConnections_;
    std::erase_if(list, [&](const auto& connection) { return connection.id == removed; });
    setRepositoryConnections(std::move(list));
    saveConnectionsIgnoringFailure(repositoryConnections_);
    if (!repositoryConnections_.empty()) {
        selectRepository(repositoryConnections_.front().id);
    } else {
        // With no connection left there is nothing for selectRepository to load, so each part of
        // the view is emptied by hand.
        setSelectedRepositoryID(std::nullopt);
        setRepositoryAuthorization(std::nullopt);
        setRepositorySnapshot(std::nullopt);
        setLastSuccessfulRepositorySummary(std::nullopt);
        setRepositoryStatus(index::RepositoryIndexStatus::notConfigured);
    }
    // Set after the selection has moved, since selectRepository may have written a line about the
    // next connection.
    setRepositoryProgress("Local connection removed. The backend repository was not changed.");
}

// Records the link to a project and backend repository in the local entry only. Nothing happens
// without a selection or when the selected id is not in the list.
void AppState::assignSelectedRepository(const client::Project& project,
                                        const std::string& backendName,
                                        const std::string& backendID,
                                        const std::optional<std::string>& backendRemote) {
    if (!selectedRepositoryID_) {
        return;
    }
    auto list = repositoryConnections_;
    const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& connection) {
        return connection.id == *selectedRepositoryID_;
    });
    if (entry == list.end()) {
        return;
    }
    entry->organizationName = "Current organization";
    entry->projectId = project.id;
    entry->projectName = project.name;
    entry->projectRepositoryId = backendID;
    entry->backendRepositoryName = backendName;
    // Assigned even when empty, so linking to a repository without a remote clears the one from an
    // earlier link.
    entry->backendRepositoryRemote = backendRemote;
    entry->updatedAt = time::LocalDate::now();
    setRepositoryConnections(std::move(list));
    saveConnectionsIgnoringFailure(repositoryConnections_);
}

} // namespace qm::app
