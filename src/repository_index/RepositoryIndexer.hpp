#pragma once

// The stateless indexer: folder grants, the Git identity of a checkout and its file listing.

#include "repository_index/GitMetadata.hpp"
#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"
#include "repository_index/RepositoryScanner.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm::index {

class RepositoryIndexer {
public:
    // A new grant for the chosen folder. Throws RepositorySecurityError.
    static RepositoryAuthorization authorize(const std::filesystem::path& folder,
                                             std::vector<std::string> userExclusions);

    // Branch, head commit, scrubbed remote, fingerprint and working-tree state; never throws,
    // what cannot be read is absent. Prints one "[RepositoryMetadata]" line.
    static GitIdentity repositoryIdentity(const std::filesystem::path& repository,
                                          const std::stop_token& stop = {});

    // The distinct tracked and untracked-but-not-ignored paths, sorted by `path`. Throws
    // process::LaunchError when Git cannot start, notGitRepository on a non-zero exit,
    // pathEscapesRoot on an unsafe path (the whole listing fails), process::ProcessTimedOut,
    // and RepositoryIndexCancelled when `stop` is set.
    static std::vector<GitVisiblePath> gitVisiblePaths(const std::filesystem::path& repository,
                                                       const std::stop_token& stop = {});

    // The whole checkout as one ordered snapshot (RepositoryScanner.cpp), with `identity` as
    // its Git identity when the caller has read it already, else read during the scan. Files
    // that `published` (a snapshot of this parser, only read) parsed with the same path and
    // content are not parsed again: their records are left in the output's `reused`. Throws
    // RepositorySecurityError, the Git listing's errors and RepositoryIndexCancelled.
    static RepositoryScanOutput scan(const std::filesystem::path& root,
                                     const std::optional<RepositoryIndexState>& previous,
                                     const std::vector<std::string>& userExclusions,
                                     const ScanProgress& progress, const std::stop_token& stop = {},
                                     const ScanOptions& options = {},
                                     std::optional<GitIdentity> identity = std::nullopt,
                                     std::shared_ptr<const RepositoryIndexSnapshot> published = {});
};

} // namespace qm::index
