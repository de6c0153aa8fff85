/*
 * Runs repository scans and metadata reads as background tasks: each request is queued on the
 * worker's executor, and its result or exception comes back through a future. A scan resolves the
 * bookmark, opens access to the folder, loads the stored state unless a full run is forced, and
 * lets the indexer read the files. It then reduces the file records to a manifest of path and
 * hash, and saves first the state and then the summary. Stage lines go straight to standard output
 * while per-file lines are batched, so a batch must be flushed before a later line is written
 * directly.
 */
#include "repository_index/RepositoryIndexWorker.hpp"

#include "platform/text/Unicode.hpp"
#include "platform/time/Time.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositoryBookmarkAccess.hpp"
#include "repository_index/RepositorySecurity.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::index {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system's wall clock during a run cannot distort
// the duration.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: byte 0xC3 would otherwise be negative and pass as
    // less than 0x80.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// 0xC2 and 0xE2 are not plain because they can begin the UTF-8 form of a C1 control or of U+2028
// and U+2029. Refusing them here only ends the fast copy; appendEscaped then looks at the
// following bytes and decides.
bool plainByte(unsigned char byte) {
    return byte >= 0x20 && byte != '\\' && byte != 0x7F && byte != 0xC2 && byte != 0xE2;
}

// Keeps one log entry on one line whatever the text holds: control characters and Unicode line
// breaks become visible escapes, other bytes pass unchanged. Look-ahead is checked against the
// size, so a sequence cut off at the end is copied as it is.
void appendEscaped(std::string& out, std::string_view path) {
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t at = 0; at < path.size(); ++at) {
        // Runs of bytes that never need escaping are copied whole.
        std::size_t plainEnd = at;
        while (plainEnd < path.size() && plainByte(static_cast<unsigned char>(path[plainEnd]))) {
            ++plainEnd;
        }
        if (plainEnd != at) {
            out.append(path.data() + at, plainEnd - at);
            // Stops one short because the loop's own increment then lands on plainEnd, the first
            // byte that needs a closer look.
            at = plainEnd - 1;
            continue;
        }
        const auto byte = static_cast<unsigned char>(path[at]);
        if (byte == '\\') {
            // Doubled so that escapes stay unambiguous: a name holding a real backslash followed
            // by n gives \\n, while a line feed gives \n.
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // High half first, then the low half: byte 0x1B is written as \x1b.
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        } else if (byte == 0xC2 && at + 1 < path.size() &&
                   static_cast<unsigned char>(path[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(path[at + 1]) <= 0x9F) {
            // C1 controls, among them U+0085 (next line)
            const auto second = static_cast<unsigned char>(path[at + 1]);
            out += "\\u00";
            out.push_back(hex[second >> 4]);
            out.push_back(hex[second & 0xF]);
            // The second byte is already written; without this step it would be copied again as a
            // stray continuation byte.
            ++at;
        } else if (byte == 0xE2 && at + 2 < path.size() &&
                   static_cast<unsigned char>(path[at + 1]) == 0x80 &&
                   (static_cast<unsigned char>(path[at + 2]) == 0xA8 ||
                    static_cast<unsigned char>(path[at + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(path[at + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            at += 2;
        } else {
            // Reached by 0xC2 and 0xE2 when they begin an ordinary character: for C2 A3 the first
            // byte is copied here and the second by the next fast run.
            out.push_back(static_cast<char>(byte));
        }
    }
}

void appendLogLine(std::string& out, std::string_view stage, std::optional<double> duration,
                   std::optional<std::string_view> relativePath) {
    out += "[RepositoryIndex] stage=";
    appendEscaped(out, stage);
    out += ' ';
    if (duration) {
        // to_chars ignores the locale: the decimal separator is always ".".
        char buffer[64];
        const auto written =
            std::to_chars(buffer, buffer + sizeof buffer, *duration, std::chars_format::fixed, 3);
        out.append(buffer, written.ptr);
        out += 's';
    }
    if (relativePath) {
        out += " path=";
        appendEscaped(out, *relativePath);
    }
}

// Whole lines to standard output with as few write(2) calls as the pipe allows; anything
// other writers left in stdio's buffer goes out first, so lines keep their order.
void writeLines(std::string_view lines) {
    std::fflush(stdout);
    while (!lines.empty()) {
        const auto written = ::write(STDOUT_FILENO, lines.data(), lines.size());
        if (written < 0) {
            if (errno == EINTR) {
                // The call was interrupted before it wrote anything, so the same bytes are tried
                // again.
                continue;
            }
            return; // a log that cannot be written does not stop the run
        }
        // A pipe may take only part of the text; the next round goes on with the first byte not
        // yet written.
        lines.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The scanner's per-file reports, gathered into batches of whole lines (the hashing and parsing
// reports of the files alternate, so a batch spans both stages). A batch goes out at a report
// without a path, when it passes its size, and at the latest when the batch object goes.
class ScanLogBatch {
public:
    // A batch passes the limit by at most its last line before it goes out, so the extra 1024
    // bytes usually spare the string a reallocation.
    ScanLogBatch() { lines_.reserve(limit + 1024); }
    // Also covers a scan that ends in an exception: the lines gathered up to then are still
    // written.
    ~ScanLogBatch() { flush(); }
    ScanLogBatch(const ScanLogBatch&) = delete;
    ScanLogBatch& operator=(const ScanLogBatch&) = delete;

    void add(std::string_view stage, double duration, std::optional<std::string_view> path) {
        appendLogLine(lines_, stage, duration, path);
        lines_ += '\n';
        // A report without a path marks a stage's start or end, where other parts may log
        // (the Git state is read between two of them): it goes out at once.
        if (!path || lines_.size() >= limit) {
            flush();
        }
    }

    void flush() {
        if (!lines_.empty()) {
            writeLines(lines_);
            lines_.clear();
        }
    }

private:
    static constexpr std::size_t limit = 64 * 1024;
    std::string lines_;
};

// Starts access to the folder in the sandboxed mode and stops it on every way out.
class FolderAccessScope {
public:
    // Only the sandboxed mode asks for access; in other modes started_ stays false and the
    // destructor does nothing. The scope keeps a reference to the access object, which must
    // outlive it, but its own copy of the folder, so start and stop get the same string.
    FolderAccessScope(bookmarks::FolderAccess& access, const ResolvedRepositoryBookmark& resolved)
        : access_(access)
        , folder_(resolved.root.string()) {
        if (resolved.mode != RepositoryBookmarkMode::sandboxedSecurityScoped) {
            return;
        }
        if (!access_.startAccessing(folder_)) {
            // Thrown from the constructor, so the destructor does not run and no stop is issued
            // for a start that was refused.
            throw RepositorySecurityError(RepositorySecurityError::Case::securityScopeDenied);
        }
        started_ = true;
    }
    ~FolderAccessScope() {
        if (started_) {
            access_.stopAccessing(folder_);
        }
    }
    FolderAccessScope(const FolderAccessScope&) = delete;
    FolderAccessScope& operator=(const FolderAccessScope&) = delete;

private:
    bookmarks::FolderAccess& access_;
    std::string folder_;
    bool started_ = false;
};

// Joins the log and the caller's progress callback for one run. It holds the callback by
// reference, so it must not outlive the call that was given it.
class Run {
public:
    explicit Run(const IndexProgressCallback& progress)
        : progress_(progress) {}

    // Logs at once and then reports. Scan reports use deliver instead, because their log lines go
    // through ScanLogBatch and would otherwise appear twice.
    void emit(std::string_view stage, std::int64_t completed = 0, std::int64_t total = 0) const {
        RepositoryIndexWorker::safeLog(stage, std::nullopt, std::nullopt);
        deliver(RepositoryIndexProgress{std::string(stage), completed, total, std::nullopt});
    }

    void deliver(const RepositoryIndexProgress& report) const {
        // The callback is optional; calling an empty std::function would throw.
        if (progress_) {
            progress_(report);
        }
    }

private:
    const IndexProgressCallback& progress_;
};

} // namespace

// The message leaves the path out; a handler that wants to show or log it takes it from the stored
// relativePath_.
RepositoryIndexIntegrityError::RepositoryIndexIntegrityError(Case errorCase,
                                                             std::string relativePath)
    : std::runtime_error("The repository index produced conflicting records for the same relative "
                         "path. The index was not saved.")
    , case_(errorCase)
    , relativePath_(std::move(relativePath)) {}

RepositoryIndexWorker::RepositoryIndexWorker(RepositoryIndexer indexer,
                                             RepositoryIndexStore stateStore)
    : RepositoryIndexWorker(std::move(indexer), std::move(stateStore), Options{}) {}

// Every scan and metadata read dereferences options_.access without a check, so the options must
// carry a usable access object.
RepositoryIndexWorker::RepositoryIndexWorker(RepositoryIndexer indexer,
                                             RepositoryIndexStore stateStore, Options options)
    : indexer_(std::move(indexer))
    , stateStore_(std::move(stateStore))
    , options_(std::move(options)) {}

RepositoryIndexWorker::~RepositoryIndexWorker() = default;

// Queues runScan and returns at once. The task keeps its own copies of the arguments but only a
// plain pointer to the worker, which must therefore exist until the task has ended. Cancellation
// through the stop token and all failures of runScan arrive as exceptions from the future.
std::future<RepositoryScanResult>
RepositoryIndexWorker::scan(RepositoryAuthorization authorization, bool forceFull,
                            IndexProgressCallback progress, std::stop_token stop,
                            std::function<void()> finished,
                            std::shared_ptr<const RepositoryIndexSnapshot> published) {
    auto promise = std::make_shared<std::promise<RepositoryScanResult>>();
    auto future = promise->get_future();
    executor_.submit([this, promise, authorization = std::move(authorization), forceFull,
                      progress = std::move(progress), stop = std::move(stop),
                      finished = std::move(finished), published = std::move(published)]() mutable {
        // The published snapshot is let go before the caller sees the end of the run: the
        // caller may then move records out of it once it holds the last reference.
        std::optional<RepositoryScanResult> result;
        std::exception_ptr failure;
        try {
            // The result is held back instead of going straight into the promise, so that
            // runScan's locals, folder access among them, are gone before the future becomes
            // ready.
            result = runScan(authorization, forceFull, progress, stop, std::move(published));
        } catch (...) {
            failure = std::current_exception();
        }
        published.reset();
        if (result) {
            promise->set_value(std::move(*result));
        } else {
            // No result means that runScan threw, so failure is set here.
            promise->set_exception(failure);
        }
        // Runs on success and on failure, after the promise is settled: inside the callback the
        // future is ready, but a thread waiting on the future may go on before the callback has
        // run.
        if (finished) {
            finished();
        }
    });
    return future;
}

// Queued on the same executor as the scans and settled in the same order, promise first and
// callback second. It takes no stop token, so a queued read cannot be cancelled through this call.
std::future<RepositoryMetadataResult>
RepositoryIndexWorker::metadata(RepositoryAuthorization authorization,
                                std::function<void()> finished) {
    auto promise = std::make_shared<std::promise<RepositoryMetadataResult>>();
    auto future = promise->get_future();
    executor_.submit(
        [this, promise, authorization = std::move(authorization), finished = std::move(finished)] {
            try {
                promise->set_value(readMetadata(authorization));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
            if (finished) {
                finished();
            }
        });
    return future;
}

// Does one whole scan on the executor's thread. Nothing is stored before the manifest has been
// built and the last cancellation check passed, so a run that fails or is cancelled earlier leaves
// the previous state and summary as they were.
RepositoryScanResult
RepositoryIndexWorker::runScan(const RepositoryAuthorization& authorization, bool forceFull,
                               const IndexProgressCallback& progress, const std::stop_token& stop,
                               std::shared_ptr<const RepositoryIndexSnapshot> published) {
    const auto started = Clock::now();
    const Run run(progress);
    run.emit("RESOLVING_BOOKMARK");
    auto resolved = RepositoryBookmarkAccess::resolve(authorization);
    throwIfCancelled(stop);
    run.emit("STARTING_ACCESS");
    // Lives to the end of the function, so access spans the identity read, the scan and the saves,
    // and ends on exceptions too.
    const FolderAccessScope access(*options_.access, resolved);
    struct stat info {};
    // Comes after access has started, since a sandboxed folder may not be reachable before that.
    if (::stat(resolved.root.c_str(), &info) != 0) {
        throw RepositorySecurityError(RepositorySecurityError::Case::repositoryUnavailable);
    }
    run.emit("READING_GIT_STATE");

    // A full run leaves the identity to the scan, which reads it beside the files; an
    // incremental one needs it first to find the stored state, and hands it on.
    std::optional<GitIdentity> identity;
    // Stays empty in a full run, which therefore carries over neither the accepted revision nor
    // the pending batches.
    std::optional<RepositoryIndexState> previous;
    if (!forceFull) {
        identity = indexer_.repositoryIdentity(resolved.root);
        run.emit("LOADING_LOCAL_STATE");
        run.emit("DECODING_STATE_ENVELOPE");
        try {
            previous = stateStore_.state(authorization, stateFingerprint(*identity, resolved.root));
        } catch (const RepositoryStateError&) {
            // Passed on unchanged so that its own case reaches the caller; any other exception
            // while loading, such as a files::FileError, is reported as corrupt.
            throw;
        } catch (...) {
            throw RepositoryStateError(RepositoryStateError::Case::corrupt);
        }
        // Its paths come back as deleted records and reach the manifest: the manifest's rule
        // is applied here, before any file is read, so a bad path cannot end a finished scan.
        if (previous) {
            for (const auto& [path, hash] : previous->files) {
                if (!RepositorySecurity::isSafeRelativePath(path)) {
                    throw RepositorySecurityError(RepositorySecurityError::Case::pathEscapesRoot);
                }
            }
        }
        throwIfCancelled(stop);
        const auto count = previous ? static_cast<std::int64_t>(previous->files.size()) : 0;
        run.emit("VALIDATING_STATE", count, count);
    }

    // Each scan line shows the time since the report before it: reports 10 ms and 25 ms after this
    // point are logged as 0.010s and 0.015s.
    auto last = Clock::now();
    ScanLogBatch scanLog;
    // Refers to locals of this call and updates last and scanLog without a lock, so it relies on
    // reports arriving one at a time and only while the scan runs.
    const ScanProgress adapter = [&](std::string_view stage, std::int64_t completed,
                                     std::int64_t total, const std::optional<std::string>& path) {
        const auto now = Clock::now();
        scanLog.add(stage, std::chrono::duration<double>(now - last).count(),
                    path ? std::optional<std::string_view>(*path) : std::nullopt);
        last = now;
        run.deliver(RepositoryIndexProgress{std::string(stage), completed, total, path});
    };
    // previous is passed without a move because the new state and the summary still read it.
    // identity is empty in a full run.
    auto output = indexer_.scan(resolved.root, previous, authorization.userExclusions, adapter,
                                stop, options_.scan, std::move(identity), std::move(published));
    scanLog.flush(); // before any later line of this run
    auto& snapshot = output.snapshot;

    auto manifest = reconciledManifest(snapshot.files, output.duplicateFiles, stop);

    RepositoryIndexState state;
    state.lastAcceptedRevision = previous ? previous->lastAcceptedRevision : std::nullopt;
    state.lastIndexedCommit = snapshot.git.headCommit;
    state.parserVersion = std::string(stateParserVersion);
    state.protocolVersion = std::string(stateProtocolVersion);
    state.files = std::move(manifest);
    if (previous) {
        // Batches still pending are handed on to the new state; dropping them here would lose them
        // when the save replaces the old file.
        state.pendingBatches = std::move(previous->pendingBatches);
    }
    // The last cancellation point: once the state is saved, the run is complete.
    throwIfCancelled(stop);
    // The fingerprint must come out as the next incremental run will compute it from
    // repositoryIdentity, or that run cannot use this state. Saving the state before the summary
    // means that a failed save here leaves the old summary in place.
    stateStore_.saveState(state, authorization, stateFingerprint(snapshot.git, resolved.root));

    LastSuccessfulIndexSummary summary;
    summary.files = static_cast<std::int64_t>(snapshot.files.size());
    // The snapshot's own symbols and the reused ones are held apart, so the total needs both: 120
    // in the snapshot and 880 reused give 1000. Edges are counted the same way.
    summary.symbols =
        static_cast<std::int64_t>(snapshot.symbols.size() + output.reused.symbolCount());
    summary.edges = static_cast<std::int64_t>(snapshot.edges.size() + output.reused.edgeCount());
    summary.exclusions = static_cast<std::int64_t>(snapshot.excluded.size());
    summary.branch = snapshot.git.branch;
    summary.headCommit = snapshot.git.headCommit;
    summary.dirty = snapshot.git.dirty;
    summary.completedAt = time::LocalDate::now();
    summary.parserVersion = std::string(stateParserVersion);
    summary.localRevision = snapshot.git.headCommit;
    summary.backendRevision = previous ? previous->lastAcceptedRevision : std::nullopt;
    // A diagnostics snapshot of this run has to be saved after this point:
    // diagnosticsMadeByThisParser does not accept one older than its summary.
    stateStore_.saveSummary(summary, authorization);

    const auto fileCount = static_cast<std::int64_t>(snapshot.files.size());
    run.emit("COMPLETE", fileCount, fileCount);
    // A second COMPLETE line, this one with the time since the task began; waiting in the queue is
    // not included.
    safeLog("COMPLETE", secondsSince(started), std::nullopt);
    // The snapshot is moved out only now, after the manifest, the summary and the file count have
    // been taken from it.
    return RepositoryScanResult{std::move(snapshot), std::move(output.reused),
                                std::move(resolved.replacementBookmark)};
}

// Reads only the Git identity, with neither the stored state nor the files' records. Like a scan
// it may bring back a replacement bookmark, which the caller gets with the result.
RepositoryMetadataResult
RepositoryIndexWorker::readMetadata(const RepositoryAuthorization& authorization) {
    auto resolved = RepositoryBookmarkAccess::resolve(authorization);
    const FolderAccessScope access(*options_.access, resolved);
    auto identity = indexer_.repositoryIdentity(resolved.root);
    return RepositoryMetadataResult{std::move(identity), std::move(resolved.replacementBookmark)};
}

std::map<std::string, std::string>
RepositoryIndexWorker::reconciledManifest(const std::vector<RepositoryFile>& files,
                                          const std::stop_token& stop) {
    return reconciledManifest(files, {}, stop);
}

// Reduces file records to one hash per normalised path. If a path occurs twice, a live record wins
// over a deleted one in either order; two records of the same kind must have equal hashes, or the
// call throws. Excluded and deleted files are left out of the result.
std::map<std::string, std::string>
RepositoryIndexWorker::reconciledManifest(std::span<const RepositoryFile> files,
                                          std::span<const RepositoryFile> moreFiles,
                                          const std::stop_token& stop) {
    // The status is kept only to settle later records of the same path; the manifest itself takes
    // just the hash.
    struct Entry {
        std::string hash;
        RepositoryFileStatus status;
    };
    std::map<std::string, Entry> entries;
    std::vector<std::string> duplicates;
    for (std::size_t at = 0; at < files.size() + moreFiles.size(); ++at) {
        // Treats both spans as one sequence without copying them: with three files, index 3 is
        // moreFiles[0].
        const auto& file = at < files.size() ? files[at] : moreFiles[at - files.size()];
        throwIfCancelled(stop);
        // ASCII is its own normal form. A backslash stays a name character, as in the listing.
        std::string key =
            isAscii(file.relativePath) ? file.relativePath : text::nfc(file.relativePath);
        // Checked on the normalised key, the form that is stored, and before the status, so an
        // excluded record with a bad path also ends the run.
        if (!RepositorySecurity::isSafeRelativePath(key)) {
            throw RepositorySecurityError(RepositorySecurityError::Case::pathEscapesRoot);
        }
        if (file.status == RepositoryFileStatus::excluded) {
            continue;
        }
        // The scan lists its files in path order: a key past the last one goes in at the end.
        if (entries.empty() || entries.rbegin()->first < key) {
            entries.emplace_hint(entries.end(), std::move(key),
                                 Entry{file.contentHash, file.status});
            continue;
        }
        // Reached by an equal key or one out of order, which normalising a name or starting on
        // moreFiles can bring about.
        const auto found = entries.find(key);
        if (found == entries.end()) {
            entries.emplace(std::move(key), Entry{file.contentHash, file.status});
            continue;
        }
        auto& entry = found->second;
        const bool storedDeleted = entry.status == RepositoryFileStatus::deleted;
        const bool thisDeleted = file.status == RepositoryFileStatus::deleted;
        if (storedDeleted && !thisDeleted) {
            // The path exists after all, so the live record replaces the deletion seen earlier.
            entry = Entry{file.contentHash, file.status};
        } else if (thisDeleted && !storedDeleted) {
            continue;
        } else if (entry.hash == file.contentHash) {
            // One entry for each surplus record: three identical records of a path add it twice
            // and count as 2 in the log.
            duplicates.push_back(key);
        } else {
            throw RepositoryIndexIntegrityError(
                RepositoryIndexIntegrityError::Case::duplicateFileConflict, key);
        }
    }
    if (!duplicates.empty()) {
        // Sorted so that the logged selection does not depend on the order of the records.
        std::sort(duplicates.begin(), duplicates.end());
        std::string listed;
        // At most five paths are listed, while the count gives the full number: seven duplicates
        // show count=7 and the first five.
        for (std::size_t i = 0; i < std::min<std::size_t>(5, duplicates.size()); ++i) {
            listed += (i == 0 ? "" : ",") + duplicates[i];
        }
        safeLog("DUPLICATE_PATHS_DEDUPLICATED count=" + std::to_string(duplicates.size()),
                std::nullopt, listed);
    }
    // The entries are in key order already: each goes in at the end.
    std::map<std::string, std::string> manifest;
    for (auto& [path, entry] : entries) {
        // A path left out here is no longer among the previous files of the next incremental run,
        // so its deletion is not carried forward.
        if (entry.status != RepositoryFileStatus::deleted) {
            manifest.emplace_hint(manifest.end(), path, std::move(entry.hash));
        }
    }
    return manifest;
}

std::string RepositoryIndexWorker::logLine(std::string_view stage, std::optional<double> duration,
                                           std::optional<std::string_view> relativePath) {
    std::string line;
    appendLogLine(line, stage, duration, relativePath);
    return line;
}

// Writes immediately, past any lines a ScanLogBatch still holds, so a caller with a batch flushes
// it first to keep the order. The line end is added before writing, so text and line end go out
// together.
void RepositoryIndexWorker::safeLog(std::string_view stage, std::optional<double> duration,
                                    std::optional<std::string_view> relativePath) {
    std::string line;
    appendLogLine(line, stage, duration, relativePath);
    line += '\n';
    writeLines(line);
}

// Ties a stored state to a repository by its remote URL or, without one, by the folder's last
// name. The rest of the path does not count: /a/app and /b/app without a remote give the same
// fingerprint.
std::string RepositoryIndexWorker::stateFingerprint(const GitIdentity& identity,
                                                    const std::filesystem::path& root) {
    std::string folder = root.string();
    // With a trailing slash filename() would be empty: /srv/app/ is first cut to /srv/app, which
    // gives app. A lone / is kept.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string name =
        identity.remoteURL.value_or(std::filesystem::path(folder).filename().string());
    return RepositorySecurity::hash(name + "|");
}

} // namespace qm::index
