/*
 * Turns a folder path into the grant that is stored for it: the folder is checked, its links are
 * resolved for the id, and a bookmark is made from the path as given. A failed step ends in an
 * exception, so the caller gets a complete grant or none.
 */
#include "platform/bookmarks/Bookmarks.hpp"
#include "platform/json/Json.hpp"
#include "repository_index/PathPieces.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositorySecurity.hpp"

#include <iostream>
#include <system_error>

namespace qm::index {

RepositoryAuthorization RepositoryIndexer::authorize(const std::filesystem::path& folder,
                                                     std::vector<std::string> userExclusions) {
    using Case = RepositorySecurityError::Case;
    RepositorySecurity::validateRoot(folder);
    // The id names the folder itself, whatever links led to it.
    std::error_code error;
    const auto resolved = std::filesystem::canonical(folder, error);
    // With an error code, canonical reports failure by returning an empty path, which must not
    // become the source of an id.
    if (error) {
        throw RepositorySecurityError(Case::invalidRoot);
    }
    const RepositoryBookmarkMode mode = currentBookmarkMode();
    std::string bookmark;
    try {
        // Without a sandbox there is no access scope; the blob is the same in both modes.
        bookmark = bookmarks::createBookmark(folder.string());
    } catch (const bookmarks::BookmarkError&) {
        throw RepositorySecurityError(Case::invalidBookmark);
    }
    // Prints size and hash instead of the bookmark's bytes, and has to run before the bookmark is
    // moved out below.
    std::cout << "[RepositoryBookmark] created bytes=" + std::to_string(bookmark.size()) +
                     " checksum=" + RepositorySecurity::hash(bookmark) +
                     " mode=" + std::string(json::rawValue(mode)) + "\n"
              << std::flush;

    // For /links/app/ leading to /src/main, the id comes from /src/main while the display name is
    // "app".
    return {RepositorySecurity::id(resolved.string()),
            std::move(bookmark),
            detail::lastPathComponent(folder),
            time::LocalDate::now(),
            std::move(userExclusions),
            mode};
}

} // namespace qm::index
