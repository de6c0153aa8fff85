#pragma once

// The indexing worker: index runs and metadata reads of granted folders on one serial thread
// of their own. A call returns at once with a future and may be made from any thread; the
// calls run one after the other in the order they were made. Progress reports are delivered on the
// worker's thread, in order; the callback must be safe to call from there (the application state
// hops to its own thread inside it).

#include "platform/bookmarks/Bookmarks.hpp"
#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"
#include "repository_index/RepositoryIndexStore.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositoryScanner.hpp"
#include "repository_index/SerialExecutor.hpp"

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {

struct RepositoryScanResult {
    // Whole once `reused` is merged into it (ReusedRecords::completeInto); the summary and
    // the state saved by the run count the reused records already.
    RepositoryIndexSnapshot snapshot;
    ReusedRecords reused;
    std::optional<std::string> replacementBookmark;
};

struct RepositoryMetadataResult {
    GitIdentity identity;
    std::optional<std::string> replacementBookmark;

    bool operator==(const RepositoryMetadataResult&) const = default;
};

// The scan gave two records of one path with different contents; nothing was saved.
class RepositoryIndexIntegrityError : public std::runtime_error {
public:
    enum class Case { duplicateFileConflict };

    RepositoryIndexIntegrityError(Case errorCase, std::string relativePath);

    Case errorCase() const noexcept { return case_; }
    const std::string& relativePath() const noexcept { return relativePath_; }

private:
    Case case_;
    std::string relativePath_;
};

using IndexProgressCallback = std::function<void(const RepositoryIndexProgress&)>;

class RepositoryIndexWorker {
public:
    struct Options {
        ScanOptions scan;
        // Starts and stops access to a folder in the sandboxed bookmark mode.
        std::shared_ptr<bookmarks::FolderAccess> access =
            std::make_shared<bookmarks::UnsandboxedAccess>();
    };

    RepositoryIndexWorker(RepositoryIndexer indexer, RepositoryIndexStore stateStore);
    RepositoryIndexWorker(RepositoryIndexer indexer, RepositoryIndexStore stateStore,
                          Options options);
    ~RepositoryIndexWorker();
    RepositoryIndexWorker(const RepositoryIndexWorker&) = delete;
    RepositoryIndexWorker& operator=(const RepositoryIndexWorker&) = delete;

    // One complete index run. `stop` cancels it at the fixed points; once the new state is
    // saved the run completes. `finished`, when given, is called on the worker's thread
    // right after the future became ready (so a caller can resume without blocking).
    // `published`, a snapshot this parser made, is only read, and let go before the future is
    // ready unless the result holds it for its reused records.
    std::future<RepositoryScanResult>
    scan(RepositoryAuthorization authorization, bool forceFull, IndexProgressCallback progress,
         std::stop_token stop = {}, std::function<void()> finished = {},
         std::shared_ptr<const RepositoryIndexSnapshot> published = {});

    // A fresh read of the folder's Git identity.
    std::future<RepositoryMetadataResult> metadata(RepositoryAuthorization authorization,
                                                   std::function<void()> finished = {});

    // The next run's manifest (relative path to content hash) from the file records; refuses
    // unsafe paths and two live records of one path with different hashes.
    static std::map<std::string, std::string>
    reconciledManifest(const std::vector<RepositoryFile>& files, const std::stop_token& stop = {});
    // The same over two lists read one after the other (no joined copy is made).
    static std::map<std::string, std::string>
    reconciledManifest(std::span<const RepositoryFile> files,
                       std::span<const RepositoryFile> moreFiles, const std::stop_token& stop);

    // "[RepositoryIndex] stage=<stage> <seconds>s path=<path>", one line on standard output.
    static void safeLog(std::string_view stage, std::optional<double> duration,
                        std::optional<std::string_view> relativePath);

    // The log line itself; control characters in the path are escaped.
    static std::string logLine(std::string_view stage, std::optional<double> duration,
                               std::optional<std::string_view> relativePath);

    // What a stored state is matched on: the repository without its head commit (the
    // scrubbed remote, else the folder's name), so that a commit does not orphan the state.
    static std::string stateFingerprint(const GitIdentity& identity,
                                        const std::filesystem::path& root);

private:
    RepositoryScanResult runScan(const RepositoryAuthorization& authorization, bool forceFull,
                                 const IndexProgressCallback& progress, const std::stop_token& stop,
                                 std::shared_ptr<const RepositoryIndexSnapshot> published);
    RepositoryMetadataResult readMetadata(const RepositoryAuthorization& authorization);

    RepositoryIndexer indexer_;
    RepositoryIndexStore stateStore_;
    Options options_;
    SerialExecutor executor_; // last: joined before the members above go
};

} // namespace qm::index
