#pragma once

// What the Index Diagnostics screen shows of one snapshot, worked out once when the snapshot
// arrives: the overview counts, and for every file id the positions of its symbols, of the
// edges that start in it and of its parse errors, in snapshot order. The lookup points into
// the snapshot, which must outlive it unchanged.

#include "repository_index/RepositoryIndexModels.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::screens {

struct DiagnosticsCounts {
    std::int64_t files = 0;
    std::int64_t changed = 0;
    std::int64_t reused = 0;
    std::int64_t symbols = 0;
    std::int64_t edges = 0;
    std::int64_t errors = 0;
    std::int64_t exclusions = 0;
};

class DiagnosticsLookup {
public:
    explicit DiagnosticsLookup(const index::RepositoryIndexSnapshot& snapshot);

    const DiagnosticsCounts& counts() const { return counts_; }
    // Positions in the snapshot's lists, in snapshot order; empty for an unknown id.
    const std::vector<std::uint32_t>& symbolsOf(std::string_view fileID) const;
    const std::vector<std::uint32_t>& edgesFrom(std::string_view fileID) const;
    const std::vector<std::uint32_t>& errorsOf(std::string_view fileID) const;
    // The position of the first file record with the id; -1 for none.
    std::int64_t fileNamed(std::string_view fileID) const;

private:
    struct FileRecords {
        std::int64_t firstFile = -1;
        std::vector<std::uint32_t> symbols;
        std::vector<std::uint32_t> edges;
        std::vector<std::uint32_t> errors;
    };
    const FileRecords* find(std::string_view fileID) const;

    DiagnosticsCounts counts_;
    std::unordered_map<std::string_view, FileRecords> byFile_;
};

// The overview's revision: the first 12 characters of the head commit, "—" without one.
std::string revisionText(const index::GitIdentity& git);
// The file panel's rows.
std::string symbolRow(const index::RepositorySymbol& symbol);
std::string dependencyRow(const index::RepositoryEdge& edge);
std::string warningRow(const index::RepositoryParseError& error);
std::string latestRunText(index::RepositoryFileStatus status);
// "STAGE: 1.25s"
std::string stageRow(const std::string& stage, double seconds);

} // namespace qm::screens
