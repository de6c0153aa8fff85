#pragma once

// What a re-index takes from the published snapshot instead of parsing again. A file's
// symbols, edges and parse problems depend on nothing but its relative path and its bytes (and
// the parser), so a file whose path and content digest equal a parsed file of the published
// snapshot has that file's records. The scan still reads, hashes and searches every file; it
// only skips the parse, copies the few parse problems at once and names the file here. The
// symbols and edges are merged into the new snapshot only when the run's result is taken, so
// that the published snapshot can give them up instead of both being whole in memory at once.

#include "repository_index/RepositoryIndexModels.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qm::index {

class ReusedRecords {
public:
    ReusedRecords() = default;
    // `files`: the ids of the reused files, held by `published`.
    ReusedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published,
                  std::unordered_set<std::string_view> files, std::size_t symbols,
                  std::size_t edges);

    bool empty() const noexcept { return files_.empty(); }
    // The records the completed snapshot gains.
    std::size_t symbolCount() const noexcept { return symbols_; }
    std::size_t edgeCount() const noexcept { return edges_; }
    // True while records of `snapshot` are still to be merged.
    bool readsFrom(const RepositoryIndexSnapshot& snapshot) const noexcept {
        return !files_.empty() && published_.get() == &snapshot;
    }
    // Whether a symbol or edge of `fresh` has the id of a reused one. Two files can make the
    // same id (a test name may hold what another file's path and declaration make of it);
    // the merge would then order the two by where they came from, not by reading order.
    bool sharesAnID(const RepositoryIndexSnapshot& fresh) const;

    // Merges the reused symbols and edges into `snapshot`, whose lists are in id order already,
    // keeping that order; once. When this holds the last reference to the published snapshot
    // nothing else can read it, and its records are moved out of it (the snapshot must not be
    // an object defined const); else they are copied. The reference is kept until this goes,
    // so what still points into the published snapshot stays valid until then.
    void completeInto(RepositoryIndexSnapshot& snapshot);

private:
    std::shared_ptr<const RepositoryIndexSnapshot> published_;
    std::unordered_set<std::string_view> files_;
    std::size_t symbols_ = 0;
    std::size_t edges_ = 0;
};

// The published snapshot's parsed files, found by relative path (its files are in path order)
// by the scan's helper threads.
class PublishedRecords {
public:
    explicit PublishedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published);

    // The published file of this path and content (its index in the files), or absent when
    // there is no such parsed file and the file must be parsed.
    std::optional<std::size_t> parsedFile(std::string_view relativePath,
                                          std::string_view contentHash) const;
    // Copies of that file's parse problems, in their order.
    std::vector<RepositoryParseError> errorsOf(std::size_t file) const;

    // The records of these files (as parsedFile gave them), for the run's result.
    ReusedRecords reuse(const std::vector<std::size_t>& files) const;

    // Copies the records of these files into `snapshot` (whose files and records are still in
    // reading order, `files` among them in the same order) where parsing them would have put
    // them, so the scan's sort orders them as it orders any.
    void copyInReadingOrder(const std::vector<std::size_t>& files,
                            RepositoryIndexSnapshot& snapshot) const;

private:
    struct Counts {
        std::size_t symbols = 0;
        std::size_t edges = 0;
    };
    std::shared_ptr<const RepositoryIndexSnapshot> published_;
    std::vector<Counts> counts_; // by file index
    // File index and parse problem, in file order.
    std::vector<std::pair<std::size_t, const RepositoryParseError*>> errors_;
};

} // namespace qm::index
