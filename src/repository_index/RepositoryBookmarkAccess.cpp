#include "repository_index/RepositoryBookmarkAccess.hpp"

#include "platform/bookmarks/Bookmarks.hpp"
#include "repository_index/RepositorySecurity.hpp"

namespace qm::index {

ResolvedRepositoryBookmark
RepositoryBookmarkAccess::resolve(const RepositoryAuthorization& authorization) {
    using Case = RepositorySecurityError::Case;
    if (!authorization.bookmarkMode || *authorization.bookmarkMode != currentBookmarkMode()) {
        throw RepositorySecurityError(Case::authorizationNeedsMigration);
    }
    bookmarks::ResolvedBookmark resolved;
    try {
        resolved = bookmarks::resolveBookmark(authorization.bookmark);
    } catch (const bookmarks::BookmarkError&) {
        throw RepositorySecurityError(Case::invalidBookmark);
    }
    RepositorySecurity::validateRoot(resolved.path);
    // A stale bookmark is renewed, not refused; the fresh one was made from the resolved path.
    return {resolved.path, *authorization.bookmarkMode, resolved.replacement};
}

} // namespace qm::index
