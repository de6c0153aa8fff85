#pragma once

// Turns a stored folder grant back into a usable repository folder.

#include "repository_index/RepositoryConnectionModels.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace qm::index {

struct ResolvedRepositoryBookmark {
    std::filesystem::path root;
    RepositoryBookmarkMode mode = RepositoryBookmarkMode::nonSandboxedStandard;
    // A fresh bookmark when the stored one was stale; the caller stores it in its place.
    std::optional<std::string> replacementBookmark;

    bool operator==(const ResolvedRepositoryBookmark&) const = default;
};

class RepositoryBookmarkAccess {
public:
    // Throws authorizationNeedsMigration (no mode, or not the current one), invalidBookmark,
    // or the root check's error. Starts no folder access; the caller does in sandboxed mode.
    static ResolvedRepositoryBookmark resolve(const RepositoryAuthorization& authorization);
};

} // namespace qm::index
