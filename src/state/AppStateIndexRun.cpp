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
    if (activeIndexingTask_) {
        activeIndexingTask_->stop.request_stop();
    }
}

QCoro::Task<> AppState::indexRepository(bool forceFull) {
    const QPointer<AppState> self(this);
    if (!repositoryAuthorization_ || activeIndexingTask_) {
        co_return;
    }
    const auto authorization = *repositoryAuthorization_;
    const auto generation = ++indexRunGeneration_;
    activeIndexingTask_.emplace(ActiveIndexRun{{}, generation, authorization.id});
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
                                          completion.finisher());
    auto done = completion.future();
    co_await done;
    if (!self) {
        co_return;
    }
    finishIndexRun(authorization, outcomeOf(result), stop.stop_requested());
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
    setRepositoryProgress(progressText(progress));
    if (progress.stage == "PARSING") {
        setRepositoryStatus(RepositoryIndexStatus::parsing);
    } else if (std::find(scanningStages.begin(), scanningStages.end(), progress.stage) !=
               scanningStages.end()) {
        setRepositoryStatus(RepositoryIndexStatus::scanning);
    }
}

void AppState::finishIndexRun(const index::RepositoryAuthorization& authorization,
                              Outcome<index::RepositoryScanResult> outcome, bool cancelled) {
    // Results reach the connection the run was for; its view only while it is still shown.
    const bool shown = isSelected(authorization.id);
    const auto failSafely = [&](const std::string& description) {
        setErrorMessage(scrubCredentials(description));
        if (shown) {
            setRepositoryStatus(RepositoryIndexStatus::failed);
            setRepositoryProgress("Indexing failed safely.");
        }
    };
    try {
        if (cancelled) {
            throw index::RepositoryIndexCancelled();
        }
        auto result = outcome.take();
        if (result.replacementBookmark) {
            auto list = repositoryConnections_;
            const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& connection) {
                return connection.id == authorization.id;
            });
            if (entry != list.end()) {
                entry->securityScopedBookmark = *result.replacementBookmark;
                const auto replaced = *entry;
                setRepositoryConnections(std::move(list));
                repositoryStore_.saveConnections(repositoryConnections_);
                if (shown) {
                    setRepositoryAuthorization(authorizationOf(replaced));
                }
            }
        }
        // The snapshot is large: the shown one is moved in, not copied, and saved from there.
        if (shown) {
            setRepositorySnapshot(std::move(result.snapshot));
        }
        repositoryStore_.saveDiagnostics(shown ? *repositorySnapshot_ : result.snapshot,
                                         authorization);
        if (shown) {
            setLastSuccessfulRepositorySummary(repositoryStore_.summary(authorization));
            setRepositoryStatus(RepositoryIndexStatus::current);
            setRepositoryProgress("Local graph complete. Backend repository registration is "
                                  "pending the final Repository Index Protocol v1 schema.");
        }
    } catch (const index::RepositoryIndexCancelled&) {
        if (shown) {
            setRepositoryStatus(RepositoryIndexStatus::cancelled);
            setRepositoryProgress("Indexing cancelled. No local baseline was saved.");
        }
    } catch (const index::RepositoryStateError& failure) {
        if (shown) {
            setRepositoryStatus(RepositoryIndexStatus::ready);
            setRepositoryStateRecoveryRequired(true);
            setRepositoryProgress(failure.what());
        }
    } catch (const RepositorySecurityError& failure) {
        if (!isLostAccess(failure.errorCase())) {
            failSafely(failure.what());
        } else if (shown) {
            // The text speaks of "this local folder": it is only shown while that folder is.
            const std::string text = lostAccessText;
            setRepositoryStatus(RepositoryIndexStatus::ready);
            setRepositoryAuthorizationNeedsRepair(true);
            setRepositoryProgress(text);
            setErrorMessage(text);
        }
    } catch (...) {
        failSafely(describeError(std::current_exception()));
    }
    activeIndexingTask_.reset();
    emit isIndexingChanged();
}

void AppState::discardRepositoryIndexState() {
    if (!repositoryAuthorization_) {
        return;
    }
    repositoryStore_.discardState(*repositoryAuthorization_);
    setRepositoryStatus(RepositoryIndexStatus::ready);
    setRepositoryProgress("Local index state discarded. The next index is a full reindex.");
}

IndexSelfCheckResult AppState::runIndexSelfCheck() const {
    return app::runIndexSelfCheck(repositorySnapshot_, lastSuccessfulRepositorySummary_);
}

} // namespace qm::app
