#include "repository_index/RepositoryScanner.hpp"

#include "platform/files/Files.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/OrderedParallelMap.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "repository_index/SourceParser.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

namespace qm::index {
namespace {

constexpr std::size_t enumerationReportInterval = 128;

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

bool isMigration(std::string_view path) {
    return path.find("migration") != std::string_view::npos || path.ends_with(".sql");
}

// A stable sort by a text key that moves each record once: records are large, and moving
// them at every step of the sort costs more than the comparisons. Keys hold no zero byte;
// most comparisons are settled by the eight bytes after the prefix all keys share.
template <class Record, class Key>
void stableSortBy(std::vector<Record>& records, Key key, unsigned threads) {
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
    // The moves read the records in random order; several threads hide that latency.
    std::vector<Record> sorted(records.size());
    const auto moveRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            sorted[i] = std::move(records[order[i].index]);
        }
    };
    const std::size_t chunks = std::min<std::size_t>(threads, records.size() / 256 + 1);
    if (chunks <= 1) {
        moveRange(0, records.size());
    } else {
        std::vector<std::jthread> movers;
        const std::size_t step = (records.size() + chunks - 1) / chunks;
        for (std::size_t from = 0; from < records.size(); from += step) {
            movers.emplace_back(moveRange, from, std::min(records.size(), from + step));
        }
    }
    records = std::move(sorted);
}

struct Candidate {
    std::filesystem::path location;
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
                    const GitVisiblePath& listed, const std::vector<std::string>& userExclusions) {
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
            outcome.candidate = Candidate{location, std::move(*relativePath)};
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
};

class CandidateReader {
public:
    CandidateReader(const std::optional<RepositoryIndexState>& previous,
                    const std::vector<std::string>& userExclusions, const std::stop_token& stop)
        : previous_(previous)
        , userExclusions_(userExclusions)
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
            bytes = files::readFile(candidate.location, RepositorySecurity::largestSearchedContent);
        } catch (const files::FileTooLarge&) {
            return excluded("size_limit");
        } catch (const files::FileError&) {
            return outcome; // unreadable or no longer a regular file: no record at all
        }
        try {
            if (auto category =
                    RepositorySecurity::exclusion(rel, std::string_view(bytes), stop_)) {
                return excluded(std::move(*category));
            }
        } catch (const RepositoryIndexCancelled&) {
            outcome.kind = FileOutcome::Kind::cancelled;
            return outcome;
        }
        auto language = SourceParser::language(rel);
        if (!language || !detail::isValidUtf8(bytes)) {
            return excluded("unsupported_or_binary");
        }
        outcome.kind = FileOutcome::Kind::file;
        auto& file = outcome.file;
        file.id = "file:" + RepositorySecurity::id(rel);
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

    const std::optional<RepositoryIndexState>& previous_;
    const std::vector<std::string>& userExclusions_;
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

    std::vector<Candidate> enumerate(const std::vector<GitVisiblePath>& paths,
                                     const std::vector<std::string>& userExclusions,
                                     unsigned threads) {
        if (paths.empty()) {
            return {};
        }
        std::vector<std::string_view> listedPaths;
        listedPaths.reserve(paths.size());
        for (const auto& path : paths) {
            listedPaths.push_back(path.rawPath);
        }
        const RootPathResolver resolver(root_, listedPaths);
        // The path checks run ahead on helper threads; their outcomes are taken in list order.
        OrderedParallelMap<ListedPath> listed(paths.size(), threads, [&](std::size_t index) {
            return classify(root_, resolver, paths[index], userExclusions);
        });
        std::vector<Candidate> candidates;
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const auto& path = paths[index].path;
            checkCancelled();
            if (index % enumerationReportInterval == 0) {
                report("ENUMERATING", index, paths.size(), path);
            }
            checkRootExists();
            auto outcome = listed.take(index);
            if (outcome.failure) {
                std::rethrow_exception(outcome.failure);
            }
            if (!outcome.exclusionCategory.empty()) {
                exclude(path, std::move(outcome.exclusionCategory));
            } else if (outcome.candidate) {
                candidates.push_back(std::move(*outcome.candidate));
            }
        }
        return candidates;
    }

    void readFiles(const std::vector<Candidate>& candidates, const CandidateReader& reader,
                   unsigned threads) {
        report("PREPARING_INCREMENTAL_PLAN", candidates.size(), candidates.size());
        OrderedParallelMap<FileOutcome> reads(candidates.size(), threads, [&](std::size_t index) {
            return reader.read(candidates[index]);
        });
        std::unordered_set<std::string> filePaths;
        auto& snapshot = output_.snapshot;
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            checkCancelled();
            // Tested here, not by the helpers, which may have read this file before the root
            // went.
            checkRootExists();
            auto outcome = reads.take(index);
            if (outcome.kind == FileOutcome::Kind::failed) {
                std::rethrow_exception(outcome.failure);
            }
            if (outcome.kind == FileOutcome::Kind::cancelled) {
                throw RepositoryIndexCancelled();
            }
            const auto& rel = candidates[index].relativePath;
            report("HASHING", index + 1, candidates.size(), rel);
            if (outcome.kind == FileOutcome::Kind::excluded) {
                exclude(rel, std::move(outcome.exclusionCategory));
                continue;
            }
            if (outcome.kind != FileOutcome::Kind::file) {
                continue;
            }
            report("PARSING", index + 1, candidates.size(), rel);
            // A link and its target give one path twice; the snapshot keeps the first record.
            if (!filePaths.insert(rel).second) {
                output_.duplicateFiles.push_back(std::move(outcome.file));
                continue;
            }
            // Gathered into the snapshot by finish(), off this loop, which paces the helpers.
            parsed_.push_back(std::move(outcome.parsed));
            snapshot.files.push_back(std::move(outcome.file));
        }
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
            file.id = "file:" + RepositorySecurity::id(path);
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
        snapshot.errors = gathered(&ParsedSource::errors);
        // The four lists are sorted at once: each sort is mostly a wait for its records.
        const auto sortFiles = [&] {
            stableSortBy(
                snapshot.files,
                [](const RepositoryFile& file) -> const std::string& { return file.relativePath; },
                threads);
            stableSortBy(
                snapshot.excluded,
                [](const RepositoryExclusion& exclusion) -> const std::string& {
                    return exclusion.relativePath;
                },
                threads);
        };
        const auto sortEdges = [&] {
            snapshot.edges = gathered(&ParsedSource::edges);
            stableSortBy(
                snapshot.edges,
                [](const RepositoryEdge& edge) -> const std::string& { return edge.id; }, threads);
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
        snapshot.symbols = gathered(&ParsedSource::symbols);
        stableSortBy(
            snapshot.symbols,
            [](const RepositorySymbol& symbol) -> const std::string& { return symbol.id; },
            threads);
        if (files.valid()) {
            files.get();
            edges.get();
        }
        snapshot.git = std::move(git);
        return std::move(output_);
    }

private:
    // One list of every parsed file's records, in file order.
    template <class Record>
    std::vector<Record> gathered(std::vector<Record> ParsedSource::*list) {
        std::size_t total = 0;
        for (const auto& parsed : parsed_) {
            total += (parsed.*list).size();
        }
        std::vector<Record> records;
        records.reserve(total);
        for (auto& parsed : parsed_) {
            auto& part = parsed.*list;
            std::move(part.begin(), part.end(), std::back_inserter(records));
            part = {};
        }
        return records;
    }

    const std::filesystem::path& root_;
    const ScanProgress& progress_;
    const std::stop_token& stop_;
    std::unordered_set<std::string> excludedPaths_;
    RepositoryScanOutput output_;
    std::vector<ParsedSource> parsed_;
};

} // namespace

std::int64_t sourceLineCount(std::string_view text) {
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

RepositoryScanOutput RepositoryIndexer::scan(const std::filesystem::path& root,
                                             const std::optional<RepositoryIndexState>& previous,
                                             const std::vector<std::string>& userExclusions,
                                             const ScanProgress& progress,
                                             const std::stop_token& stop,
                                             const ScanOptions& options) {
    RepositorySecurity::validateRoot(root);
    Scan scan(root, progress, stop);
    scan.checkCancelled();
    scan.report("READING_GIT_STATE");
    // The listing is read while the identity is: both only read the repository, and the
    // identity's outcome (or failure) still comes first.
    auto listing =
        std::async(std::launch::async, [&root, &stop] { return gitVisiblePaths(root, stop); });
    auto git = repositoryIdentity(root, stop);
    scan.report("ENUMERATING");
    const auto paths = listing.get();
    const unsigned threads =
        options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const auto candidates = scan.enumerate(paths, userExclusions, threads);
    const CandidateReader reader(previous, userExclusions, stop);
    scan.readFiles(candidates, reader, threads);
    scan.addDeletedFiles(previous);
    return scan.finish(std::move(git), threads);
}

} // namespace qm::index
