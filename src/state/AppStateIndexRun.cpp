// Index runs: starting one on the worker, turning its reports into the progress line and the
// stage durations, and applying its end; discarding the saved state.

#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"
#include "repository_index/RepositorySecurityError.hpp"
#include "state/AppState.hpp"
#include "state/Background.hpp"
#include "state/ConnectionGrant.hpp"
#include "state/CredentialScrubbing.hpp"
#include "state/UserText.hpp"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

namespace qm::app {

namespace {

using index::RepositoryIndexStatus;
using index::RepositorySecurityError;

constexpr std::array<std::string_view, 10> scanningStages{
    "HASHING",
    "READING_GIT_STATE",
    "ENUMERATING",
    "BUILDING_GRAPH",
    "RESOLVING_BOOKMARK",
    "STARTING_ACCESS",
    "LOADING_LOCAL_STATE",
    "DECODING_STATE_ENVELOPE",
    "VALIDATING_STATE",
    "PREPARING_INCREMENTAL_PLAN",
};

std::string progressText(const index::RepositoryIndexProgress& progress) {
    std::string text = progress.stage;
    std::replace(text.begin(), text.end(), '_', ' ');
    if (progress.total >= 1) {
        text += " " + std::to_string(progress.completed) + " of " + std::to_string(progress.total);
    }
    return text;
}

} // namespace

void AppState::cancelIndexing() {
    requestIndexRunStop();
}

void AppState::requestIndexRunStop() {
    if (activeIndexingTask_ && !activeIndexingTask_->stop.stop_requested()) {
        activeIndexingTask_->progressWritesAtStop = repositoryProgressWrites_;
        activeIndexingTask_->stop.request_stop();
    }
}

std::uint64_t AppState::grantOf(const std::string& id) const {
    const auto grant = grants_.find(id);
    return grant == grants_.end() ? 0 : grant->second;
}

void AppState::renewGrant(const std::string& id) {
    grants_[id] = ++grantChanges_;
    // What a run under the old grant failed with says nothing of the new one.
    keptRunFailures_.erase(id);
}

bool AppState::holdsGrant(const std::string& id, std::uint64_t grant) const {
    return findConnection(id) && grantOf(id) == grant;
}

QCoro::Task<> AppState::indexRepository(bool forceFull) {
    const QPointer<AppState> self(this);
    if (!repositoryAuthorization_ || activeIndexingTask_) {
        co_return;
    }
    const auto authorization = *repositoryAuthorization_;
    const auto grant = grantOf(authorization.id);
    const auto generation = ++indexRunGeneration_;
    activeIndexingTask_.emplace();
    activeIndexingTask_->generation = generation;
    activeIndexingTask_->connectionID = authorization.id;
    const auto stop = activeIndexingTask_->stop.get_token();
    emit isIndexingChanged();
    setRepositoryStatus(RepositoryIndexStatus::scanning);
    setRepositoryProgress("RESOLVING BOOKMARK");
    // The first stage of this run counts from its start, not from the previous run's end.
    repositoryStageStartedAt_ = services_.clock->now();

    // Called on the worker's thread: each report becomes a GUI-thread job of its own, queued in
    // report order. The worker is joined before this object goes, so `state` outlives it.
    AppState* const state = this;
    auto progress = [state, generation](const index::RepositoryIndexProgress& report) {
        QMetaObject::invokeMethod(
            state,
            [state, generation, report] { state->applyRepositoryProgress(report, generation); },
            Qt::QueuedConnection);
    };
    WorkerCompletion completion;
    auto result = repositoryWorker_->scan(authorization, forceFull, std::move(progress), stop,
                                          completion.finisher(), reusableRepositorySnapshot());
    auto done = completion.future();
    co_await done;
    if (!self) {
        co_return;
    }
    finishIndexRun(authorization, grant, outcomeOf(result), stop.stop_requested());
}

void AppState::applyRepositoryProgress(const index::RepositoryIndexProgress& progress,
                                       std::uint64_t runGeneration) {
    // A late report of an earlier run would spoil the clock of the one now running.
    if (runGeneration != indexRunGeneration_) {
        return;
    }
    const auto now = services_.clock->now();
    if (repositoryStageStartedAt_) {
        auto durations = repositoryStageDurations_;
        durations[progress.stage] +=
            std::chrono::duration<double>(now - *repositoryStageStartedAt_).count();
        setRepositoryStageDurations(std::move(durations));
    }
    repositoryStageStartedAt_ = now;
    if (!activeIndexingTask_ || !isSelected(activeIndexingTask_->connectionID)) {
        return;
    }
    // A stopping run still shows its stages over the canceller's line, as its own: the run's
    // end settles it. A line written since by someone else (a discard) is left alone.
    auto& writesAtStop = activeIndexingTask_->progressWritesAtStop;
    const bool overCancellersLine = writesAtStop && *writesAtStop == repositoryProgressWrites_;
    if (activeIndexingTask_->stop.stop_requested() && !overCancellersLine) {
        return;
    }
    setRepositoryProgress(progressText(progress));
    if (overCancellersLine) {
        writesAtStop = repositoryProgressWrites_;
    }
    if (progress.stage == "PARSING") {
        setRepositoryStatus(RepositoryIndexStatus::parsing);
    } else if (std::find(scanningStages.begin(), scanningStages.end(), progress.stage) !=
               scanningStages.end()) {
        setRepositoryStatus(RepositoryIndexStatus::scanning);
    }
}

void AppState::finishIndexRun(const index::RepositoryAuthorization& authorization,
                              std::uint64_t grant, Outcome<index::RepositoryScanResult> outcome,
                              bool cancelled) {
    const bool shown = isSelected(authorization.id);
    // The folder was chosen again, or the connection removed, while the run was in flight.
    const bool superseded = !holdsGrant(authorization.id, grant);
    if (cancelled) {
        settleCancelledIndexRun(shown);
    } else if (superseded) {
        // What it found belongs to a grant the connection no longer holds.
        std::cout << "[RepositoryIndex] run=superseded connection="
                  << authorization.id.substr(0, 12) << std::endl;
        if (shown) {
            setRepositoryStatus(lastSuccessfulRepositorySummary_ ? RepositoryIndexStatus::current
                                                                 : RepositoryIndexStatus::ready);
        }
    } else {
        applyIndexRunOutcome(authorization, std::move(outcome));
    }
    // The worker saves its state after its last cancellation point: a state saved for a
    // discarded baseline, or for a folder the connection no longer holds, goes.
    if (activeIndexingTask_->discardStateOnEnd ||
        (superseded && findConnection(authorization.id))) {
        repositoryStore_.discardState(authorization);
    }
    activeIndexingTask_.reset();
    emit isIndexingChanged();
}

void AppState::settleCancelledIndexRun(bool shown) {
    if (shown) {
        setRepositoryStatus(RepositoryIndexStatus::cancelled);
    }
    // The cancel may have been asked for while another connection was shown: the line the
    // canceller left is settled whatever is shown, unless something was written over it since.
    const auto& writesAtStop = activeIndexingTask_->progressWritesAtStop;
    if (!writesAtStop || *writesAtStop == repositoryProgressWrites_) {
        setRepositoryProgress("Indexing cancelled. No local baseline was saved.");
    }
}

void AppState::applyIndexRunOutcome(const index::RepositoryAuthorization& authorization,
                                    Outcome<index::RepositoryScanResult> outcome) {
    // Results reach the connection the run was for; its view only while it is still shown.
    // A failure of a connection not shown is kept and shown when it is selected again.
    const bool shown = isSelected(authorization.id);
    const auto fail = [&](KeptRunFailure failure) {
        if (shown) {
            raiseRunFailure(failure);
        } else {
            keptRunFailures_[authorization.id] = std::move(failure);
        }
    };
    const auto failSafely = [&](const std::string& description) {
        fail({RepositoryIndexStatus::failed, "Indexing failed safely.",
              scrubCredentials(description), false, false});
    };
    try {
        auto result = outcome.take();
        if (result.replacementBookmark) {
            auto list = repositoryConnections_;
            const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& connection) {
                return connection.id == authorization.id;
            });
            entry->securityScopedBookmark = *result.replacementBookmark;
            const auto replaced = *entry;
            setRepositoryConnections(std::move(list));
            repositoryStore_.saveConnections(repositoryConnections_);
            if (shown) {
                setRepositoryAuthorization(authorizationOf(replaced));
            }
        }
        // The snapshot is large: the shown one is moved in, not copied, and saved from there.
        // The published one is given up first, so that the records the run reused are moved
        // out of it, not copied, when the run holds the last reference to it.
        std::shared_ptr<PublishedSnapshot> givenUp;
        if (shown) {
            givenUp = std::exchange(repositorySnapshot_, std::make_shared<PublishedSnapshot>());
            // Any other one is kept until the views have let go of it on the signal.
            if (givenUp->snapshot && result.reused.readsFrom(*givenUp->snapshot)) {
                givenUp.reset();
            }
        }
        try {
            result.reused.completeInto(result.snapshot);
            if (shown) {
                publishRepositorySnapshot(std::move(result.snapshot), true);
            }
        } catch (...) {
            // The views still read the snapshot given up, which may be half moved out and goes
            // with the result: they let go of it on the signal before it does.
            if (shown) {
                publishRepositorySnapshot(std::nullopt, false);
            }
            throw;
        }
        // What is left of the snapshot given up goes before the save.
        result.reused = {};
        givenUp.reset();
        repositoryStore_.saveDiagnostics(shown ? *repositorySnapshot() : result.snapshot,
                                         authorization);
        keptRunFailures_.erase(authorization.id);
        if (shown) {
            setLastSuccessfulRepositorySummary(repositoryStore_.summary(authorization));
            setRepositoryStatus(RepositoryIndexStatus::current);
            setRepositoryProgress("Local graph complete. Backend repository registration is "
                                  "pending the final Repository Index Protocol v1 schema.");
        }
    } catch (const index::RepositoryIndexCancelled&) {
        settleCancelledIndexRun(shown);
    } catch (const index::RepositoryStateError& failure) {
        // Shown as an alert only when kept: the line that says it is gone once the run ends.
        fail({RepositoryIndexStatus::ready, failure.what(), shown ? "" : failure.what(), false,
              true});
    } catch (const RepositorySecurityError& failure) {
        if (!isLostAccess(failure.errorCase())) {
            failSafely(failure.what());
        } else {
            // The text speaks of "this local folder": it is only shown while that folder is.
            fail({RepositoryIndexStatus::ready, lostAccessText, lostAccessText, true, false});
        }
    } catch (...) {
        failSafely(describeError(std::current_exception()));
    }
}

void AppState::showKeptRunFailure(const std::string& id) {
    const auto kept = keptRunFailures_.find(id);
    if (kept == keptRunFailures_.end()) {
        return;
    }
    const auto failure = kept->second;
    keptRunFailures_.erase(kept);
    raiseRunFailure(failure);
}

void AppState::raiseRunFailure(const KeptRunFailure& failure) {
    setRepositoryStatus(failure.status);
    if (failure.recoveryRequired) {
        setRepositoryStateRecoveryRequired(true);
    }
    if (failure.needsRepair) {
        setRepositoryAuthorizationNeedsRepair(true);
    }
    setRepositoryProgress(failure.progress);
    if (!failure.message.empty()) {
        setErrorMessage(failure.message);
    }
}

void AppState::discardRepositoryIndexState() {
    if (!repositoryAuthorization_) {
        return;
    }
    if (activeIndexingTask_ && activeIndexingTask_->connectionID == repositoryAuthorization_->id) {
        // Its run would save a fresh baseline: it is stopped first.
        requestIndexRunStop();
        activeIndexingTask_->discardStateOnEnd = true;
    }
    repositoryStore_.discardState(*repositoryAuthorization_);
    setRepositoryStatus(RepositoryIndexStatus::ready);
    setRepositoryProgress("Local index state discarded. The next index is a full reindex.");
}

IndexSelfCheckResult AppState::runIndexSelfCheck() const {
    return app::runIndexSelfCheck(repositorySnapshot(), lastSuccessfulRepositorySummary_);
}

} // namespace qm::app
