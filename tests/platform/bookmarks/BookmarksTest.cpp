/*
 * Makes bookmarks of real folders, changes the disk, and checks what resolving then gives. An
 * unchanged folder resolves as not stale; a different folder at the path resolves as stale with a
 * replacement bookmark; a missing path, a plain file or a damaged blob throws a BookmarkError with
 * its own reason. Each test works in its own temporary directory, removed afterwards.
 */
#include "platform/bookmarks/Bookmarks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qm::bookmarks {
namespace {

namespace fs = std::filesystem;

class Bookmarks : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qm-bookmarks-XXXXXX").string();
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a writable buffer, and
        // pattern then holds the real path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The temporary directory may itself be reached through a link. Bookmarks give resolved
        // paths, so the expected ones have to be resolved as well.
        base_ = fs::canonical(pattern);
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_;
};

BookmarkError::Reason reasonOf(std::string_view blob) {
    try {
        resolveBookmark(blob);
    } catch (const BookmarkError& error) {
        return error.reason();
    }
    // Resolving counts as a failure here, so the value returned below cannot make a test for
    // malformed pass by accident.
    ADD_FAILURE() << "resolved";
    return BookmarkError::Reason::malformed;
}

TEST_F(Bookmarks, ResolvesTheSameFolderAsNotStale) {
    fs::create_directory(base_ / "repo");
    fs::create_directory_symlink(base_ / "repo", base_ / "link");
    const auto blob = createBookmark((base_ / "link").string());
    EXPECT_EQ(resolveBookmark(blob), (ResolvedBookmark{(base_ / "repo").string(), false, {}}));
    EXPECT_EQ(createBookmark((base_ / "repo").string()), blob); // links resolved at creation
}

TEST_F(Bookmarks, AnotherFolderAtThePathIsStaleWithAFreshBookmark) {
    const auto repo = base_ / "repo";
    fs::create_directory(repo);
    const auto blob = createBookmark(repo.string());
    // The old folder lives on until the new one exists, so the inode cannot be reused.
    fs::rename(repo, base_ / "old");
    fs::create_directory(repo);
    fs::remove(base_ / "old");

    const auto resolved = resolveBookmark(blob);
    EXPECT_EQ(resolved.path, repo.string());
    EXPECT_TRUE(resolved.stale);
    ASSERT_TRUE(resolved.replacement);
    // The replacement describes the folder that is there now, so resolving it is no longer stale
    // and offers no further one.
    EXPECT_EQ(resolveBookmark(*resolved.replacement), (ResolvedBookmark{repo.string(), false, {}}));
}

TEST_F(Bookmarks, PathNowALinkElsewhereIsStaleAndResolvesToTheTarget) {
    const auto repo = base_ / "repo";
    fs::create_directory(repo);
    fs::create_directory(base_ / "other");
    const auto blob = createBookmark(repo.string());
    fs::remove(repo);
    fs::create_directory_symlink(base_ / "other", repo);

    const auto resolved = resolveBookmark(blob);
    EXPECT_EQ(resolved.path, (base_ / "other").string());
    EXPECT_TRUE(resolved.stale);
    // Following the link gives the same bookmark as making one for the target directly; the link's
    // own path is not kept.
    EXPECT_EQ(resolved.replacement, createBookmark((base_ / "other").string()));
}

TEST_F(Bookmarks, FailsForMissingOrNonFolder) {
    const auto repo = base_ / "repo";
    fs::create_directory(repo);
    const auto blob = createBookmark(repo.string());
    fs::remove(repo);
    EXPECT_EQ(reasonOf(blob), BookmarkError::Reason::missing);
    // The temporary stream is closed at the end of this statement, so the file exists when the
    // blob is resolved again.
    std::ofstream(repo) << "now a file";
    EXPECT_EQ(reasonOf(blob), BookmarkError::Reason::notFolder);

    EXPECT_THROW(createBookmark((base_ / "absent").string()), BookmarkError);
    EXPECT_THROW(createBookmark(repo.string()), BookmarkError);
}

TEST_F(Bookmarks, RefusesMalformedBlobs) {
    const std::string good = createBookmark(base_.string());
    // Keeps the first 21 bytes of a good blob and writes a new length and path after them. The
    // length takes four bytes, highest first: 3 becomes 00 00 00 03.
    const auto withLength = [&](std::uint32_t length, std::string path) {
        std::string blob = good.substr(0, 21);
        for (int shift = 24; shift >= 0; shift -= 8) {
            blob.push_back(static_cast<char>((length >> shift) & 0xFFu));
        }
        return blob + path;
    };
    // The first six cases damage the frame: cut short, a changed start, a changed fifth byte, one
    // byte missing, one too many. In the last three the length matches, so the path itself must be
    // refused: relative, empty, or holding a zero byte, which the explicit size 5 keeps in the
    // string.
    const std::string cases[] = {
        "",
        "QMBK",
        "XMBK" + good.substr(4),
        good.substr(0, 4) + '\x02' + good.substr(5),
        good.substr(0, good.size() - 1),
        good + "x",
        withLength(3, "tmp"),
        withLength(0, ""),
        withLength(5, std::string("/t\0mp", 5)),
    };
    for (const auto& blob : cases) {
        EXPECT_EQ(reasonOf(blob), BookmarkError::Reason::malformed) << testing::PrintToString(blob);
    }
}

} // namespace
} // namespace qm::bookmarks
