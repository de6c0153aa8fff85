#pragma once

// Folder bookmarks: a small versioned blob of our own naming a folder by its canonical path and
// by the device and inode it had when the bookmark was made, so that a later resolve can tell
// the same folder from another one now standing at that path.
//
// Blob, version 1 (integers big-endian): "QMBK", version byte 1, device (8 bytes), inode
// (8 bytes), path length (4 bytes), the path's bytes (absolute, canonical, no NUL byte).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::bookmarks {

class BookmarkError : public std::runtime_error {
public:
    enum class Reason { malformed, missing, notFolder };
    BookmarkError(Reason reason, const std::string& what);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Makes a bookmark of an existing folder (links in its path are resolved first).
// Throws BookmarkError (missing, notFolder).
std::string createBookmark(std::string_view folder);

struct ResolvedBookmark {
    std::string path;                       // the folder's canonical path now
    bool stale = false;                     // another folder (or one reached another way)
    std::optional<std::string> replacement; // a fresh bookmark of `path`, when stale

    bool operator==(const ResolvedBookmark&) const = default;
};

// Throws BookmarkError: malformed blob, path missing, or not a folder.
ResolvedBookmark resolveBookmark(std::string_view blob);

// Access to a bookmarked folder is started before use and stopped after. Without a sandbox
// there is nothing to start; tests substitute their own.
class FolderAccess {
public:
    virtual ~FolderAccess() = default;
    // False when access is denied.
    virtual bool startAccessing(const std::string& folder) = 0;
    virtual void stopAccessing(const std::string& folder) = 0;
};

class UnsandboxedAccess final : public FolderAccess {
public:
    bool startAccessing(const std::string&) override { return true; }
    void stopAccessing(const std::string&) override {}
};

} // namespace qm::bookmarks
