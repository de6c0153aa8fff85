/*
 * Turns an existing folder into a compact binary bookmark and later checks whether the same folder
 * still stands at that path. createBookmark() runs inspect() and packs the result with encode();
 * resolveBookmark() unpacks with decode(), inspects the stored path afresh and compares the two.
 * Problems with the blob or the folder surface as BookmarkError, with a reason the caller can
 * branch on.
 */
#include "platform/bookmarks/Bookmarks.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace qm::bookmarks {
namespace {

constexpr std::string_view magic = "QMBK";
constexpr char version = 1;
// 4 + 1 + 8 + 8 + 4 = 25, so the path starts at offset 25. encode() and decode() must keep to this
// layout together.
constexpr std::size_t headerSize = magic.size() + 1 + 8 + 8 + 4;

// Writes the lowest `bytes` bytes, highest first: 300 in 4 bytes becomes 00 00 01 2C.
void putInteger(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

std::uint64_t getInteger(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The cast keeps a byte such as 0xFF from being sign-extended, which would set the upper
        // bits of the value.
        value = (value << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

struct Folder {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The canonical path and identity of an existing folder.
Folder inspect(const std::string& path) {
    // stat() follows links, so device and inode belong to the same target that realpath() names
    // below.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw BookmarkError(BookmarkError::Reason::missing, "bookmarked folder is unavailable: " +
                                                                std::string(std::strerror(errno)));
    }
    if (!S_ISDIR(status.st_mode)) {
        throw BookmarkError(BookmarkError::Reason::notFolder, "bookmarked path is not a folder");
    }
    const std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(path.c_str(), nullptr),
                                                                &std::free);
    if (!canonical) {
        throw BookmarkError(BookmarkError::Reason::missing, "bookmarked folder is unavailable: " +
                                                                std::string(std::strerror(errno)));
    }
    return {canonical.get(), static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
}

std::string encode(const Folder& folder) {
    std::string blob(magic);
    blob.push_back(version);
    putInteger(blob, folder.device, 8);
    putInteger(blob, folder.inode, 8);
    putInteger(blob, folder.path.size(), 4);
    blob += folder.path;
    return blob;
}

Folder decode(std::string_view blob) {
    const auto malformed = [] {
        return BookmarkError(BookmarkError::Reason::malformed, "bookmark data is malformed");
    };
    // The size test must come first: the later reads index the header without checks of their own.
    if (blob.size() < headerSize || !blob.starts_with(magic) || blob[magic.size()] != version) {
        throw malformed();
    }
    Folder folder;
    folder.device = getInteger(blob, magic.size() + 1, 8);
    folder.inode = getInteger(blob, magic.size() + 9, 8);
    const auto length = getInteger(blob, magic.size() + 17, 4);
    // The subtraction cannot wrap after the size test above. A 30-byte blob must state length 5;
    // cut or trailing bytes are refused.
    if (length != blob.size() - headerSize) {
        throw malformed();
    }
    folder.path = std::string(blob.substr(headerSize));
    // A relative path would depend on the working directory, and a NUL would cut the path short in
    // c_str().
    if (folder.path.empty() || folder.path.front() != '/' ||
        folder.path.find('\0') != std::string::npos) {
        throw malformed();
    }
    return folder;
}

} // namespace

BookmarkError::BookmarkError(Reason reason, const std::string& what)
    : std::runtime_error(what)
    , reason_(reason) {}

std::string createBookmark(std::string_view folder) {
    if (folder.find('\0') != std::string_view::npos) {
        throw BookmarkError(BookmarkError::Reason::missing, "folder path holds a NUL byte");
    }
    return encode(inspect(std::string(folder)));
}

ResolvedBookmark resolveBookmark(std::string_view blob) {
    const Folder stored = decode(blob);
    const Folder now = inspect(stored.path);
    ResolvedBookmark resolved;
    resolved.path = now.path;
    // The path can differ while the stored one still resolves, for instance when a link now stands
    // there.
    if (now.device != stored.device || now.inode != stored.inode || now.path != stored.path) {
        resolved.stale = true;
        resolved.replacement = encode(now);
    }
    return resolved;
}

} // namespace qm::bookmarks
