// Granting a folder: a new connection, or a new grant for the selected one. Both save the list,
// read it back to prove the bookmark was stored intact, open the stored grant once and only
// then publish; every failure after the save puts the previous list back on disk.

#include "repository_index/RepositoryBookmarkAccess.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "repository_index/RepositorySecurityError.hpp"
#include "state/AppState.hpp"
#include "state/ConnectionGrant.hpp"

#include <QPointer>

#include <algorithm>
#include <iostream>

namespace qm::app {

namespace {

using index::RepositorySecurityError;

// A std::exception_ptr cannot be inspected directly, so the exception is thrown again to learn its
// type. Other exception types and other cases give false, which leads both callers to their
// general message. The pointer must not be null: the callers take it from std::current_exception
// inside a catch block.
bool isNotGitRepository(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RepositorySecurityError& failure) {
        return failure.errorCase() == RepositorySecurityError::Case::notGitRepository;
    } catch (...) {
        return false;
    }
}

// Stops the folder access that opening a grant started, when the operation ends.
class StartedAccess {
public:
    // Takes what openStoredGrant returned: the root whose access was started, or nothing when the
    // grant needed no start, in which case the destructor does nothing.
    StartedAccess(bookmarks::FolderAccess& access, std::optional<std::string> folder)
        : access_(access)
        , folder_(std::move(folder)) {}
    ~StartedAccess() {
        if (folder_) {
            access_.stopAccessing(*folder_);
        }
    }
    // A copy would stop the same folder a second time, so one start is matched by one stop.
    StartedAccess(const StartedAccess&) = delete;
    StartedAccess& operator=(const StartedAccess&) = delete;

private:
    bookmarks::FolderAccess& access_;
    std::optional<std::string> folder_;
};

} // namespace

// Reads the list from the store, not from memory, and returns the stored entry only if its
// bookmark matches the one just granted. An unknown id and an altered bookmark both give nullopt,
// which the callers turn into invalidBookmark. The sizes are compared first, so hashes are
// computed only for bookmarks of equal length.
std::optional<index::LocalRepositoryConnection>
AppState::readBackConnection(const std::string& id, const std::string& bookmark) const {
    const auto stored = repositoryStore_.connections();
    const auto entry = std::find_if(stored.begin(), stored.end(),
                                    [&](const auto& connection) { return connection.id == id; });
    if (entry == stored.end() || entry->securityScopedBookmark.size() != bookmark.size() ||
        index::RepositorySecurity::hash(entry->securityScopedBookmark) !=
            index::RepositorySecurity::hash(bookmark)) {
        return std::nullopt;
    }
    return *entry;
}

// Resolves the bookmark as it was read back and checks the root it leads to. A returned path means
// access is running and the caller must stop it; nullopt means the mode needed no start. A failure
// is thrown, so the caller's catch block restores the old list.
std::optional<std::string>
AppState::openStoredGrant(const index::LocalRepositoryConnection& stored) {
    const auto resolved = index::RepositoryBookmarkAccess::resolve(authorizationOf(stored));
    std::optional<std::string> started;
    if (resolved.mode == index::RepositoryBookmarkMode::sandboxedSecurityScoped) {
        // A refused start throws while `started` is still empty, so no stop is issued for an
        // access that never began.
        if (!services_.folderAccess->startAccessing(resolved.root.string())) {
            throw RepositorySecurityError(RepositorySecurityError::Case::securityScopeDenied);
        }
        started = resolved.root.string();
    }
    // If the check throws, the caller never receives the path and so never builds its
    // StartedAccess; the access has to be ended here.
    try {
        index::RepositorySecurity::validateRoot(resolved.root);
    } catch (...) {
        if (started) {
            services_.folderAccess->stopAccessing(*started);
        }
        throw;
    }
    std::cout << "[RepositoryBookmark] persisted bytes=" << stored.securityScopedBookmark.size()
              << " checksum=" << index::RepositorySecurity::hash(stored.securityScopedBookmark)
              << std::endl;
    return started;
}

QCoro::Task<> AppState::chooseRepository() {
    const auto folder =
        services_.folderChooser->chooseFolder(QStringLiteral("Authorize repository"));
    if (!folder) {
        co_return;
    }
    const auto previous = repositoryConnections_;
    // Tells a failure before the save, such as authorize refusing the folder, from a later one.
    // Only a later one needs the previous list written back.
    bool saved = false;
    try {
        const auto authorization = index::RepositoryIndexer::authorize(*folder, {});
        auto list = previous;
        const auto existing = std::find_if(list.begin(), list.end(), [&](const auto& connection) {
            return connection.id == authorization.id;
        });
        // The match is on the id that authorize gave. Fields not assigned here, such as the
        // project link and createdAt, keep their values.
        if (existing != list.end()) {
            // Already connected: the connection gets the fresh grant instead of a twin.
            existing->securityScopedBookmark = authorization.bookmark;
            existing->bookmarkMode = authorization.bookmarkMode;
            existing->safeLocalDisplayPath = authorization.displayPath;
            existing->localDisplayName = authorization.displayPath;
            existing->updatedAt = time::LocalDate::now();
        } else {
            index::LocalRepositoryConnection connection;
            connection.id = authorization.id;
            connection.localDisplayName = authorization.displayPath;
            connection.securityScopedBookmark = authorization.bookmark;
            connection.safeLocalDisplayPath = authorization.displayPath;
            connection.indexingStatus = index::RepositoryIndexStatus::ready;
            connection.createdAt = time::LocalDate::now();
            connection.updatedAt = time::LocalDate::now();
            connection.bookmarkMode = authorization.bookmarkMode;
            list.push_back(std::move(connection));
        }
        repositoryStore_.saveConnections(list);
        saved = true;
        const auto stored = readBackConnection(authorization.id, authorization.bookmark);
        if (!stored) {
            throw RepositorySecurityError(RepositorySecurityError::Case::invalidBookmark);
        }
        // Lives until the try block ends, so the folder stays open while the grant is published.
        // On an exception it is destroyed before the catch block runs, so access has ended by the
        // time the old list is restored.
        const StartedAccess access(*services_.folderAccess, openStoredGrant(*stored));
        // The order matters: selectRepository does nothing for an id that findConnection does not
        // know, so the list goes in first. renewGrant also comes before it, because it drops a
        // failure kept from the old grant that selecting would otherwise show.
        setRepositoryConnections(std::move(list));
        renewGrant(authorization.id);
        setRepositoryAuthorizationNeedsRepair(false);
        selectRepository(authorization.id);
        // Written after selectRepository, which may set a progress line of its own.
        setRepositoryProgress("Authorized " + authorization.displayPath +
                              ". Assign it to a Quillmere project when ready.");
    } catch (...) {
        const auto failure = std::current_exception();
        if (saved) {
            // If this write fails too, it is only logged, and the user still gets the message
            // about the authorization.
            saveConnectionsIgnoringFailure(previous);
        }
        setErrorMessage(isNotGitRepository(failure)
                            ? "The selected folder is not a Git repository."
                            : "Quillmere Companion could not authorize this local folder.");
    }
}

// Replaces the grant of the selected connection in place. The entry is found by the selected id,
// so its id, project link and exclusions stay, while the bookmark, its mode and the display names
// change.
QCoro::Task<> AppState::reselectLocalRepositoryFolder() {
    const QPointer<AppState> self(this);
    if (!selectedRepositoryID_ || !findConnection(*selectedRepositoryID_)) {
        co_return;
    }
    const auto folder =
        services_.folderChooser->chooseFolder(QStringLiteral("Select repository folder"));
    if (!folder) {
        co_return;
    }
    // The chooser may have let other work run; the selection is looked at again.
    if (!selectedRepositoryID_ || !findConnection(*selectedRepositoryID_)) {
        co_return;
    }
    const std::string id = *selectedRepositoryID_;
    const auto remembered = repositoryConnections_;
    bool saved = false;
    // Declared outside the try block so that it can be awaited after it. Awaiting inside would
    // keep the folder access open until the refresh ended, and would treat an exception from the
    // refresh as a failed save and roll the list back.
    std::optional<QCoro::Task<>> refresh;
    try {
        auto list = remembered;
        const auto entry = std::find_if(
            list.begin(), list.end(), [&](const auto& connection) { return connection.id == id; });
        // The connection's own exclusions are passed along, where a newly chosen folder starts
        // with none.
        const auto authorization =
            index::RepositoryIndexer::authorize(*folder, entry->userExclusions);
        entry->securityScopedBookmark = authorization.bookmark;
        entry->bookmarkMode = authorization.bookmarkMode;
        entry->safeLocalDisplayPath = authorization.displayPath;
        entry->localDisplayName = authorization.displayPath;
        entry->updatedAt = time::LocalDate::now();
        // Copied out because the list is moved away before the authorization is built from this
        // entry.
        const auto changed = *entry;
        repositoryStore_.saveConnections(list);
        saved = true;
        const auto stored = readBackConnection(id, authorization.bookmark);
        if (!stored) {
            throw RepositorySecurityError(RepositorySecurityError::Case::invalidBookmark);
        }
        const StartedAccess access(*services_.folderAccess, openStoredGrant(*stored));
        setRepositoryConnections(std::move(list));
        renewGrant(id);
        // Set directly instead of through selectRepository, so the snapshot, summary and status on
        // show are not reloaded.
        setRepositoryAuthorization(authorizationOf(changed));
        setRepositoryAuthorizationNeedsRepair(false);
        setStatusMessage("Local folder authorization updated. Refreshing repository information…");
        refresh.emplace(refreshRepositoryInformation(RepositoryRefreshPresentation::userInitiated));
    } catch (...) {
        const auto failure = std::current_exception();
        if (saved) {
            saveConnectionsIgnoringFailure(remembered);
        }
        setErrorMessage(isNotGitRepository(failure)
                            ? "The selected folder is not a Git repository."
                            : "The local folder was selected, but the connection could not be "
                              "saved.");
    }
    // Empty after a failure, so only a stored and published grant is refreshed.
    if (refresh) {
        co_await *refresh;
    }
}

} // namespace qm::app
