#include "repository_index/RepositoryScanner.hpp"

#include "platform/files/Files.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/OrderedParallelMap.hpp"
#include "repository_index/RecordChunks.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "repository_index/ReusedRecords.hpp"
#include "repository_index/SourceParser.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <malloc.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

namespace qm::index {
namespace {

constexpr std::size_t enumerationReportInterval = 128;

// How far the helpers may run ahead of the consumer: far enough that one slow file (a large
// bundle takes a thousand times the median) does not leave the others idle, while only that
// many outcome slots, each with its file's records, are held at once (4,096 cost 6-8 MiB of
// peak at eight threads and more at more, and ran no faster).
constexpr std::size_t runAhead = 1024;

// Every so many listed paths taken, the allocator gives back what it holds free: each thread
// that reads has its own arena, where the file buffers and parse temporaries freed between the
// records that stay would otherwise hold a run's peak tens of megabytes higher.
constexpr std::size_t trimInterval = 1024;

bool pathExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Only regular files are read: a FIFO would block the scan, a device could be endless.
bool isRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isUserExcluded(std::string_view path, const std::vector<std::string>& userExclusions) {
    return std::any_of(
        userExclusions.begin(), userExclusions.end(), [&](const std::string& excluded) {
            return path == excluded || (path.size() > excluded.size() &&
                                        path.starts_with(excluded) && path[excluded.size()] == '/');
        });
}

std::size_t withRoom(std::size_t records) {
    return 2 * records + 64;
}

bool isMigration(std::string_view path) {
    return path.find("migration") != std::string_view::npos || path.ends_with(".sql");
}

// A stable sort by a text key, in place, that moves each record once (and one per cycle of
// the permutation): records are large, and moving them at every step of the sort, or into a
// sorted copy, costs more than the comparisons. Keys hold no zero byte; most comparisons are
// settled by the eight bytes after the prefix all keys share.
template <class Record, class Key>
void stableSortBy(std::vector<Record>& records, Key key) {
    if (records.size() < 2) {
        return;
    }
    std::string_view common = key(records.front());
    for (const auto& record : records) {
        const std::string_view text = key(record);
        std::size_t same = 0;
        while (same < common.size() && same < text.size() && common[same] == text[same]) {
            ++same;
        }
        common = common.substr(0, same);
    }
    struct Entry {
        std::uint64_t window;
        std::size_t index;
    };
    std::vector<Entry> order(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view text = key(records[i]);
        std::uint64_t window = 0;
        for (std::size_t at = common.size(); at < common.size() + 8; ++at) {
            window = (window << 8) | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
        }
        order[i] = Entry{window, i};
    }
    std::stable_sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
        if (a.window != b.window) {
            return a.window < b.window;
        }
        return key(records[a.index]) < key(records[b.index]);
    });
    // Position i takes the record at order[i].index: follow each cycle of that permutation,
    // marking the positions filled.
    constexpr std::size_t done = static_cast<std::size_t>(-1);
    for (std::size_t start = 0; start < records.size(); ++start) {
        if (order[start].index == done || order[start].index == start) {
            continue;
        }
        Record held = std::move(records[start]);
        std::size_t at = start;
        while (order[at].index != start) {
            const std::size_t from = order[at].index;
            records[at] = std::move(records[from]);
            order[at].index = done;
            at = from;
        }
        records[at] = std::move(held);
        order[at].index = done;
    }
}

struct Candidate {
    std::size_t listed;       // index into the listing, whose raw path locates the file
    std::string relativePath; // links resolved
};

// What the checks of one listed path gave: a failure that ends the scan, an exclusion, a
// candidate file, or nothing (gone, a folder, a FIFO, a device: dropped without a record).
struct ListedPath {
    std::exception_ptr failure;
    std::string exclusionCategory;
    std::optional<Candidate> candidate;
};

// Runs on a helper thread: every failure is handed to the consumer, never thrown here.
ListedPath classify(const std::filesystem::path& root, const RootPathResolver& resolver,
                    const GitVisiblePath& listed, std::size_t index,
                    const std::vector<std::string>& userExclusions) {
    ListedPath outcome;
    try {
        const auto location = root / std::filesystem::path(listed.rawPath);
        // Kept for the file stage; here only a check: a link whose target lies outside the
        // root ends the scan.
        auto relativePath = resolver.normalizedPath(listed.rawPath);
        if (!relativePath) {
            // A link to a name that is not UTF-8: dropped, as the listing drops such names.
            return outcome;
        }
        if (auto category = RepositorySecurity::exclusion(listed.path, std::nullopt)) {
            outcome.exclusionCategory = std::move(*category);
        } else if (isUserExcluded(listed.path, userExclusions)) {
            outcome.exclusionCategory = "user_exclusion";
        } else if (isRegularFile(location)) {
            outcome.candidate = Candidate{index, std::move(*relativePath)};
        }
    } catch (...) {
        outcome = ListedPath{};
        outcome.failure = std::current_exception();
    }
    return outcome;
}

// What reading, classifying and parsing one candidate gave.
struct FileOutcome {
    enum class Kind { dropped, excluded, file, failed, cancelled };
    Kind kind = Kind::dropped;
    std::exception_ptr failure;
    std::string exclusionCategory;
    RepositoryFile file;
    ParsedSource parsed;
    // The published file whose symbols and edges these are (its parse problems are copied).
    std::optional<std::size_t> reusedFrom;
};

// A listed path's checks and, when they made it a candidate, what reading it gave.
struct ListedOutcome {
    ListedPath listed;
    FileOutcome read;
};

class CandidateReader {
public:
    CandidateReader(const std::filesystem::path& root, const std::vector<GitVisiblePath>& paths,
                    const std::optional<RepositoryIndexState>& previous,
                    const std::vector<std::string>& userExclusions,
                    const PublishedRecords& published, const std::stop_token& stop)
        : root_(root)
        , paths_(paths)
        , previous_(previous)
        , userExclusions_(userExclusions)
        , published_(published)
        , stop_(stop) {}

    // Runs on a helper thread: every failure is handed to the consumer, never thrown here.
    FileOutcome read(const Candidate& candidate) const {
        try {
            return readUnguarded(candidate);
        } catch (...) {
            FileOutcome outcome;
            outcome.kind = FileOutcome::Kind::failed;
            outcome.failure = std::current_exception();
            return outcome;
        }
    }

private:
    FileOutcome readUnguarded(const Candidate& candidate) const {
        FileOutcome outcome;
        if (stop_.stop_requested()) {
            outcome.kind = FileOutcome::Kind::cancelled;
            return outcome;
        }
        const std::string& rel = candidate.relativePath;
        // The listed path passed these tests; a link's target must pass them too.
        if (auto category = RepositorySecurity::exclusion(rel, std::nullopt)) {
            return excluded(std::move(*category));
        }
        if (isUserExcluded(rel, userExclusions_)) {
            return excluded("user_exclusion");
        }
        std::string bytes;
        try {
            // Files the secret search would not search are not read at all.
            bytes = files::readFile(root_ / std::filesystem::path(paths_[candidate.listed].rawPath),
                                    RepositorySecurity::largestSearchedContent);
        } catch (const files::FileTooLarge&) {
            return excluded("size_limit");
        } catch (const files::FileError&) {
            return outcome; // unreadable or no longer a regular file: no record at all
        }
        // The path passed above; the content is searched when it is text, and checked as
        // UTF-8 once for both the search and the parser.
        const bool utf8 = detail::isValidUtf8(bytes);
        try {
            if (utf8 && RepositorySecurity::holdsSecret(bytes, stop_)) {
                return excluded("sensitive_content");
            }
        } catch (const RepositoryIndexCancelled&) {
            outcome.kind = FileOutcome::Kind::cancelled;
            return outcome;
        }
        auto language = SourceParser::language(rel);
        if (!language || !utf8) {
            return excluded("unsupported_or_binary");
        }
        outcome.kind = FileOutcome::Kind::file;
        auto& file = outcome.file;
        file.id = RepositorySecurity::id(rel, "file:");
        file.relativePath = rel;
        file.language = std::move(*language);
        file.contentHash = RepositorySecurity::hash(bytes);
        file.fileSize = static_cast<std::int64_t>(bytes.size());
        file.status = statusOf(rel, file.contentHash);
        file.generated = rel.find(".generated.") != std::string::npos ||
                         bytes.find("@generated") != std::string::npos;
        file.test = SourceParser::isTest(rel);
        file.migration = isMigration(rel);
        file.parserResult = "PARSED";
        file.lineCount = sourceLineCount(bytes);
        if (const auto published = published_.parsedFile(rel, file.contentHash)) {
            outcome.reusedFrom = published;
            outcome.parsed.errors = published_.errorsOf(*published);
            return outcome;
        }
        try {
            outcome.parsed = SourceParser::parse(bytes, file, stop_);
        } catch (const RepositoryIndexCancelled&) {
            outcome.kind = FileOutcome::Kind::cancelled;
        }
        return outcome;
    }

    static FileOutcome excluded(std::string category) {
        FileOutcome outcome;
        outcome.kind = FileOutcome::Kind::excluded;
        outcome.exclusionCategory = std::move(category);
        return outcome;
    }

    RepositoryFileStatus statusOf(const std::string& rel, const std::string& hash) const {
        if (!previous_ || previous_->files.empty()) {
            return RepositoryFileStatus::added;
        }
        const auto found = previous_->files.find(rel);
        if (found == previous_->files.end()) {
            return RepositoryFileStatus::added;
        }
        return found->second == hash ? RepositoryFileStatus::present
                                     : RepositoryFileStatus::changed;
    }

    const std::filesystem::path& root_;
    const std::vector<GitVisiblePath>& paths_;
    const std::optional<RepositoryIndexState>& previous_;
    const std::vector<std::string>& userExclusions_;
    const PublishedRecords& published_;
    const std::stop_token& stop_;
};

class Scan {
public:
    Scan(const std::filesystem::path& root, const ScanProgress& progress,
         const std::stop_token& stop)
        : root_(root)
        , progress_(progress)
        , stop_(stop) {}

    void report(std::string_view stage, std::size_t completed = 0, std::size_t total = 0,
                const std::optional<std::string>& path = std::nullopt) const {
        if (progress_) {
            progress_(stage, static_cast<std::int64_t>(completed), static_cast<std::int64_t>(total),
                      path);
        }
    }

    void checkCancelled() const { throwIfCancelled(stop_); }

    void checkRootExists() const {
        if (!pathExists(root_)) {
            throw RepositorySecurityError(RepositorySecurityError::Case::repositoryUnavailable);
        }
    }

    // One exclusion record per relative path.
    void exclude(const std::string& path, std::string category) {
        if (excludedPaths_.insert(path).second) {
            output_.snapshot.excluded.push_back(RepositoryExclusion{path, std::move(category)});
        }
    }

    // The path checks, and the reads of the files they let through, run ahead on helper
    // threads while the checks' outcomes are taken here in list order: a file is read as soon
    // as its path has passed, not after the whole listing has. What a read gives is taken now,
    // in the same order as its reports (by readFiles, once the number of candidates is known),
    // so each record is held once: gathered in chunks, and moved into the snapshot's lists,
    // each grown once, when the listing is done.
    std::vector<Candidate> enumerate(const std::vector<GitVisiblePath>& paths,
                                     const std::vector<std::string>& userExclusions,
                                     const CandidateReader& reader, unsigned threads) {
        if (paths.empty()) {
            return {};
        }
        std::vector<std::string_view> listedPaths;
        listedPaths.reserve(paths.size());
        for (const auto& path : paths) {
            listedPaths.push_back(path.rawPath);
        }
        const RootPathResolver resolver(root_, listedPaths);
        OrderedParallelMap<ListedOutcome> listed(
            paths.size(), threads,
            [&](std::size_t index) {
                ListedOutcome outcome{
                    classify(root_, resolver, paths[index], index, userExclusions), {}};
                if (outcome.listed.candidate) {
                    outcome.read = reader.read(*outcome.listed.candidate);
                }
                return outcome;
            },
            runAhead);
        std::vector<Candidate> candidates;
        std::unordered_set<std::string> filePaths;
        RecordChunks<RepositorySymbol> symbols;
        RecordChunks<RepositoryEdge> edges;
        RecordChunks<RepositoryParseError> errors;
        RecordChunks<RepositoryFile> files;
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const auto& path = paths[index].path;
            checkCancelled();
            if (index % enumerationReportInterval == 0) {
                report("ENUMERATING", index, paths.size(), path);
            }
            checkRootExists();
            auto outcome = listed.take(index);
            if (outcome.listed.failure) {
                std::rethrow_exception(outcome.listed.failure);
            }
            if (index % trimInterval == trimInterval - 1) {
                ::malloc_trim(0);
            }
            if (!outcome.listed.exclusionCategory.empty()) {
                exclude(path, std::move(outcome.listed.exclusionCategory));
                continue;
            }
            if (!outcome.listed.candidate) {
                continue;
            }
            auto& read = outcome.read;
            if (read.kind == FileOutcome::Kind::file) {
                // A link and its target give one path twice; the snapshot keeps the first
                // record.
                if (!filePaths.insert(outcome.listed.candidate->relativePath).second) {
                    output_.duplicateFiles.push_back(std::move(read.file));
                } else {
                    takeReused(read);
                    symbols.append(read.parsed.symbols);
                    edges.append(read.parsed.edges);
                    errors.append(read.parsed.errors);
                    files.push_back(std::move(read.file));
                }
            }
            reads_.push_back(
                TakenRead{read.kind, std::move(read.failure), std::move(read.exclusionCategory)});
            candidates.push_back(std::move(*outcome.listed.candidate));
        }
        auto& snapshot = output_.snapshot;
        // Room for re-indexes to merge in more records than this run had without moving the
        // lists (ReusedRecords merges into the published lists' own storage, whose room a
        // session's growing checkout uses up); pages never written take no memory.
        snapshot.symbols.reserve(withRoom(symbols.size()));
        snapshot.edges.reserve(withRoom(edges.size()));
        symbols.moveInto(snapshot.symbols);
        edges.moveInto(snapshot.edges);
        errors.moveInto(snapshot.errors);
        files.moveInto(snapshot.files);
        return candidates;
    }

    // The reports, exclusions and first failure of the reads, in candidate order, as if each
    // file were read only now.
    void readFiles(const std::vector<Candidate>& candidates) {
        report("PREPARING_INCREMENTAL_PLAN", candidates.size(), candidates.size());
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            checkCancelled();
            // Tested here, not by the helpers, which may have read this file before the root
            // went.
            checkRootExists();
            auto& read = reads_[index];
            if (read.kind == FileOutcome::Kind::failed) {
                std::rethrow_exception(read.failure);
            }
            if (read.kind == FileOutcome::Kind::cancelled) {
                throw RepositoryIndexCancelled();
            }
            const auto& rel = candidates[index].relativePath;
            report("HASHING", index + 1, candidates.size(), rel);
            if (read.kind == FileOutcome::Kind::excluded) {
                exclude(rel, std::move(read.exclusionCategory));
                continue;
            }
            if (read.kind == FileOutcome::Kind::file) {
                report("PARSING", index + 1, candidates.size(), rel);
            }
        }
        reads_ = {};
    }

    void addDeletedFiles(const std::optional<RepositoryIndexState>& previous) {
        checkCancelled();
        auto& files = output_.snapshot.files;
        report("BUILDING_GRAPH", files.size(), files.size());
        if (!previous) {
            return;
        }
        std::unordered_set<std::string> live;
        for (const auto& file : files) {
            live.insert(file.relativePath);
        }
        for (const auto& [path, hash] : previous->files) {
            if (live.contains(path)) {
                continue;
            }
            RepositoryFile file;
            file.id = RepositorySecurity::id(path, "file:");
            file.relativePath = path;
            file.language = SourceParser::language(path).value_or("UNKNOWN");
            file.contentHash = hash;
            file.fileSize = 0;
            file.generated = false;
            file.test = SourceParser::isTest(path);
            file.migration = isMigration(path);
            file.status = RepositoryFileStatus::deleted;
            file.parserResult = "NOT_PARSED";
            files.push_back(std::move(file));
        }
    }

    RepositoryScanOutput finish(GitIdentity git, unsigned threads) {
        auto& snapshot = output_.snapshot;
        // The three sorts run at once: each is mostly a wait for its records.
        const auto sortFiles = [&] {
            stableSortBy(snapshot.files, [](const RepositoryFile& file) -> const std::string& {
                return file.relativePath;
            });
            stableSortBy(snapshot.excluded,
                         [](const RepositoryExclusion& exclusion) -> const std::string& {
                             return exclusion.relativePath;
                         });
        };
        const auto sortEdges = [&] {
            stableSortBy(snapshot.edges, [](const RepositoryEdge& edge) { return edge.id.view(); });
        };
        std::future<void> files;
        std::future<void> edges;
        if (threads > 1) {
            files = std::async(std::launch::async, sortFiles);
            edges = std::async(std::launch::async, sortEdges);
        } else {
            sortFiles();
            sortEdges();
        }
        stableSortBy(snapshot.symbols,
                     [](const RepositorySymbol& symbol) { return symbol.id.view(); });
        if (files.valid()) {
            files.get();
            edges.get();
        }
        snapshot.git = std::move(git);
        return std::move(output_);
    }

    // What the published snapshot gives the files taken from it; their records are copied in
    // now instead where one of them has the id of a record parsed here.
    ReusedRecords reuse(const PublishedRecords& published) {
        auto reused = published.reuse(reusedFiles_);
        if (reused.sharesAnID(output_.snapshot)) {
            published.copyInReadingOrder(reusedFiles_, output_.snapshot);
            reused = {};
        }
        reusedFiles_ = {};
        return reused;
    }

private:
    void takeReused(const FileOutcome& read) {
        if (read.reusedFrom) {
            reusedFiles_.push_back(*read.reusedFrom);
        }
    }

    const std::filesystem::path& root_;
    const ScanProgress& progress_;
    const std::stop_token& stop_;
    std::unordered_set<std::string> excludedPaths_;
    RepositoryScanOutput output_;
    // What each candidate's read gave, beside the records already taken from it.
    struct TakenRead {
        FileOutcome::Kind kind;
        std::exception_ptr failure;
        std::string exclusionCategory;
    };
    std::vector<TakenRead> reads_;
    std::vector<std::size_t> reusedFiles_;
};

} // namespace

std::int64_t sourceLineCount(std::string_view text) {
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

RepositoryScanOutput RepositoryIndexer::scan(
    const std::filesystem::path& root, const std::optional<RepositoryIndexState>& previous,
    const std::vector<std::string>& userExclusions, const ScanProgress& progress,
    const std::stop_token& stop, const ScanOptions& options, std::optional<GitIdentity> identity,
    std::shared_ptr<const RepositoryIndexSnapshot> published) {
    RepositorySecurity::validateRoot(root);
    Scan scan(root, progress, stop);
    scan.checkCancelled();
    scan.report("READING_GIT_STATE");
    // The identity (six Git processes, which never throw) is read while the listing and the
    // files are: all of them only read the repository.
    std::future<GitIdentity> git;
    if (!identity) {
        git = std::async(std::launch::async,
                         [&root, &stop] { return repositoryIdentity(root, stop); });
    }
    const auto paths = gitVisiblePaths(root, stop);
    scan.report("ENUMERATING");
    const unsigned threads =
        options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const PublishedRecords publishedRecords(std::move(published));
    const CandidateReader reader(root, paths, previous, userExclusions, publishedRecords, stop);
    auto candidates = scan.enumerate(paths, userExclusions, reader, threads);
    scan.readFiles(candidates);
    candidates = {};
    scan.addDeletedFiles(previous);
    auto reused = scan.reuse(publishedRecords);
    auto output = scan.finish(identity ? std::move(*identity) : git.get(), threads);
    output.reused = std::move(reused);
    // The scan's buffers and per-file lists are freed by now; without this glibc keeps tens
    // of megabytes of them in its arenas for the life of the process.
    ::malloc_trim(0);
    return output;
}

} // namespace qm::index
