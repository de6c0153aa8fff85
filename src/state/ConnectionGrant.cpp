/*
 * Converts a stored connection into the authorization the index code takes, and sorts bookmark
 * modes and security errors into those that still grant access and those that don't.
 */
#include "state/ConnectionGrant.hpp"

namespace qm::app {

index::RepositoryAuthorization authorizationOf(const index::LocalRepositoryConnection& connection) {
    // Initialised by position, so the order must follow the fields of RepositoryAuthorization.
    return index::RepositoryAuthorization{
        connection.id,        connection.securityScopedBookmark, connection.safeLocalDisplayPath,
        connection.createdAt, connection.userExclusions,         connection.bookmarkMode,
    };
}

bool needsRepair(const index::LocalRepositoryConnection& connection) {
    // The absent mode is tested first, which keeps the dereference valid.
    return !connection.bookmarkMode || *connection.bookmarkMode != index::currentBookmarkMode();
}

bool isLostAccess(index::RepositorySecurityError::Case errorCase) {
    using Case = index::RepositorySecurityError::Case;
    return errorCase == Case::staleBookmark || errorCase == Case::authorizationNeedsMigration ||
           errorCase == Case::invalidBookmark || errorCase == Case::securityScopeDenied;
}

} // namespace qm::app
