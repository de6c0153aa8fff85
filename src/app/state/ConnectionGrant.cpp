/*
 * Copies the grant fields of a stored connection into a RepositoryAuthorization, and reports
 * whether its bookmark mode is absent or differs from the current one.
 */
#include "app/state/ConnectionGrant.hpp"

namespace qm::app {

index::RepositoryAuthorization authorizationOf(const index::LocalRepositoryConnection& connection) {
    return index::RepositoryAuthorization{
        connection.id,        connection.securityScopedBookmark, connection.safeLocalDisplayPath,
        connection.createdAt, connection.userExclusions,         connection.bookmarkMode,
    };
}

bool needsRepair(const index::LocalRepositoryConnection& connection) {
    // Absence is tested first, since an absent mode must not be dereferenced.
    return !connection.bookmarkMode || *connection.bookmarkMode != index::currentBookmarkMode();
}

} // namespace qm::app
