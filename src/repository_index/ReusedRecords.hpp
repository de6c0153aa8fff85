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
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qm::index {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

using FileIDSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

class ReusedRecords {
public:
    ReusedRecords() = default;
    ReusedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published, FileIDSet files,
                  std::size_t symbols, std::size_t edges);

    bool empty() const noexcept { return files_.empty(); }
    // The records the completed snapshot gains.
    std::size_t symbolCount() const noexcept { return symbols_; }
    std::size_t edgeCount() const noexcept { return edges_; }
    // True while records of `snapshot` are still to be merged.
    bool readsFrom(const RepositoryIndexSnapshot& snapshot) const noexcept {
        return !files_.empty() && published_.get() == &snapshot;
    }

    // Merges the reused symbols and edges into `snapshot`, whose lists are in id order already,
    // keeping that order; once. When this holds the last reference to the published snapshot
    // nothing else can read it, and its records are moved out of it (the snapshot must not be
    // an object defined const); else they are copied. The reference is kept until this goes,
    // so what still points into the published snapshot stays valid until then.
    void completeInto(RepositoryIndexSnapshot& snapshot);

private:
    std::shared_ptr<const RepositoryIndexSnapshot> published_;
    FileIDSet files_;
    std::size_t symbols_ = 0;
    std::size_t edges_ = 0;
};

// The published snapshot's parsed files by relative path, read by the scan's helper threads.
class PublishedRecords {
public:
    explicit PublishedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published);

    // The parse problems of the published file of this path and content, or absent when there
    // is no such parsed file and the file must be parsed.
    const std::vector<const RepositoryParseError*>* errorsOf(std::string_view relativePath,
                                                             std::string_view contentHash) const;

    // The records of these files (ids of files errorsOf found), for the run's result.
    ReusedRecords reuse(FileIDSet files) const;

private:
    struct File {
        const RepositoryFile* record = nullptr;
        std::size_t symbols = 0;
        std::size_t edges = 0;
        std::vector<const RepositoryParseError*> errors;
    };
    std::shared_ptr<const RepositoryIndexSnapshot> published_;
    std::unordered_map<std::string_view, File> byID_;
    std::unordered_map<std::string_view, const File*> byPath_;
};

} // namespace qm::index
