// Folder bookmarks as read back from a connection's file: a blob of any bytes either fails with
// BookmarkError or resolves to a folder whose fresh bookmark (the replacement, when stale)
// resolves to the same folder and is not stale.

#include "fuzz/FuzzCheck.hpp"
#include "platform/bookmarks/Bookmarks.hpp"

#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    std::optional<bookmarks::ResolvedBookmark> resolved;
    try {
        resolved = bookmarks::resolveBookmark(fuzz::textOf(data, size));
    } catch (const bookmarks::BookmarkError&) {
        return 0;
    }
    fuzz::require(resolved->stale == resolved->replacement.has_value(),
                  "a replacement without staleness, or staleness without one");
    const auto fresh =
        resolved->replacement ? *resolved->replacement : bookmarks::createBookmark(resolved->path);
    const bookmarks::ResolvedBookmark expected{resolved->path, false, std::nullopt};
    fuzz::require(bookmarks::resolveBookmark(fresh) == expected,
                  "a fresh bookmark of a resolved folder does not resolve to it");
    return 0;
}
