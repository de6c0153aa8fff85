#pragma once

// The self-check of a local index: canonical identifiers, references between files, symbols
// and edges, paths, content hashes, leftovers of deleted files, and agreement with the last
// run's summary. Pure; linear in the size of the snapshot.

#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"

#include <optional>
#include <string>
#include <vector>

namespace qm::app {

struct IndexSelfCheckResult {
    index::IndexSelfCheckStatus status = index::IndexSelfCheckStatus::pass;
    // One line per problem found, in check order; one line for a pass or a missing snapshot.
    std::vector<std::string> diagnostics;
};

IndexSelfCheckResult
runIndexSelfCheck(const std::optional<index::RepositoryIndexSnapshot>& snapshot,
                  const std::optional<index::LastSuccessfulIndexSummary>& summary);

} // namespace qm::app
