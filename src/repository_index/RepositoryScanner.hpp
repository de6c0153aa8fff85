#pragma once

// What one scan of a checkout reports and returns. The scan itself is
// RepositoryIndexer::scan (RepositoryScanner.cpp).

#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/ReusedRecords.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {

// One progress report of an index run.
struct RepositoryIndexProgress {
    std::string stage;
    std::int64_t completed = 0;
    std::int64_t total = 0;
    std::optional<std::string> relativePath;

    bool operator==(const RepositoryIndexProgress&) const = default;
};

// The scanner's report callback: stage, completed, total, relative path. Called on the
// scanning thread, in stage order.
using ScanProgress =
    std::function<void(std::string_view stage, std::int64_t completed, std::int64_t total,
                       const std::optional<std::string>& relativePath)>;

struct ScanOptions {
    // Threads that read, hash and parse files; 0 takes one per core. The snapshot and the
    // order of the reports do not depend on it.
    unsigned threads = 0;
};

struct RepositoryScanOutput {
    // One file record per relative path.
    RepositoryIndexSnapshot snapshot;
    // Later records of a path already in the snapshot (a link and its target), in the order
    // they were met; kept so the manifest check sees every record.
    std::vector<RepositoryFile> duplicateFiles;
    // The symbols and edges of files the published snapshot had parsed already; the snapshot
    // is whole once they are merged in (ReusedRecords::completeInto).
    ReusedRecords reused;
};

// 1 plus the line feeds of the text; a CR LF pair is one break.
std::int64_t sourceLineCount(std::string_view text);

} // namespace qm::index
