/*
 * Follows a folder grant through its life on a real temporary repository: authorize creates it and
 * resolve later turns it back into a root path. The tests change the folder on disk, the stored
 * record or the sandbox variable in between, then check the result or the error case that
 * failureOf extracts. The folder tree and the variable belong to the fixture, so each test starts
 * afresh. A grant resolves only under the mode it was made in. Standard output is captured around
 * several authorize calls because authorize logs a line there.
 */
#include "platform/bookmarks/Bookmarks.hpp"
#include "repository_index/RepositoryBookmarkAccess.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

namespace qm::index {
namespace {

namespace fs = std::filesystem;
using Case = RepositorySecurityError::Case;

// Turns the expected exception into a value that can be compared. No exception gives nullopt, and
// an exception of another type passes through and fails the test.
template <typename Call>
std::optional<Case> failureOf(Call call) {
    try {
        call();
        return std::nullopt;
    } catch (const RepositorySecurityError& error) {
        return error.errorCase();
    }
}

class RepositoryGrant : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.makeFolder("repo/.git");
        // The link has another name than its target, so a test can tell the chosen path from the
        // resolved one.
        fs::create_directory_symlink(root(), tree_.path() / "chosen");
    }

    fs::path root() const { return tree_.path() / "repo"; }

    // Replaces the folder by a new one (a new inode) at the same path.
    void recreateRoot(bool withGit) const {
        // The old folder is moved aside and deleted last. While it exists its inode cannot be
        // reused, so the new folder is sure to get a different one.
        fs::rename(root(), tree_.path() / "old");
        fs::create_directory(root());
        if (withGit) {
            fs::create_directory(root() / ".git");
        }
        fs::remove_all(tree_.path() / "old");
    }

    testing::TempFolder tree_{"qm-grant"};
    // Unset at the start, so grants are made in nonSandboxedStandard mode unless a test changes
    // it.
    const testing::ScopedVariable sandbox_{sandboxContainerVariable, std::nullopt};
};

TEST_F(RepositoryGrant, AuthorizeMakesAGrantOfTheResolvedFolder) {
    ::testing::internal::CaptureStdout();
    const auto grant = RepositoryIndexer::authorize(tree_.path() / "chosen", {"docs", "a/b"});
    const std::string log = ::testing::internal::GetCapturedStdout();

    // The id comes from the resolved path, while the display name keeps the name of the link that
    // was chosen.
    EXPECT_EQ(grant.id, RepositorySecurity::id(root().string()));
    EXPECT_EQ(grant.displayPath, "chosen");
    EXPECT_EQ(grant.userExclusions, (std::vector<std::string>{"docs", "a/b"}));
    EXPECT_EQ(grant.bookmarkMode, RepositoryBookmarkMode::nonSandboxedStandard);
    // The creation time is read from the clock, hence the tolerance of 60 seconds.
    EXPECT_NEAR(grant.createdAt.secondsSince2001, time::LocalDate::now().secondsSince2001, 60);
    // The log line identifies the bookmark by size and hash and does not contain its bytes.
    EXPECT_EQ(log, "[RepositoryBookmark] created bytes=" + std::to_string(grant.bookmark.size()) +
                       " checksum=" + RepositorySecurity::hash(grant.bookmark) +
                       " mode=nonSandboxedStandard\n");
    // This path ends in a separator, so its last component is empty; the display name must still
    // be "repo".
    EXPECT_EQ(RepositoryIndexer::authorize(root() / "", {}).displayPath, "repo");
}

TEST_F(RepositoryGrant, AuthorizeRefusesWhatTheRootCheckRefuses) {
    tree_.makeFolder("plain");
    EXPECT_EQ(failureOf([&] { RepositoryIndexer::authorize(tree_.path() / "missing", {}); }),
              Case::invalidRoot);
    EXPECT_EQ(failureOf([&] { RepositoryIndexer::authorize(tree_.path() / "plain", {}); }),
              Case::notGitRepository);
    // The location is refused as such: the answer is unsafeRoot and not a complaint about a
    // missing repository.
    EXPECT_EQ(failureOf([&] { RepositoryIndexer::authorize("/etc", {}); }), Case::unsafeRoot);
}

TEST_F(RepositoryGrant, ResolvesAndRenewsOrRefusesStoredGrants) {
    ::testing::internal::CaptureStdout();
    const auto grant = RepositoryIndexer::authorize(root(), {});
    ::testing::internal::GetCapturedStdout();
    const auto resolve = [](const RepositoryAuthorization& a) {
        return RepositoryBookmarkAccess::resolve(a);
    };

    // An unchanged folder needs no replacement bookmark.
    EXPECT_EQ(resolve(grant), (ResolvedRepositoryBookmark{
                                  root(), RepositoryBookmarkMode::nonSandboxedStandard, {}}));

    // A new folder at the same path is still accepted, but the answer carries a fresh bookmark.
    // Once the caller stores it, the next resolve offers none.
    recreateRoot(true);
    const auto renewed = resolve(grant);
    EXPECT_EQ(renewed.root, root());
    ASSERT_TRUE(renewed.replacementBookmark);
    auto replaced = grant;
    replaced.bookmark = *renewed.replacementBookmark;
    EXPECT_EQ(resolve(replaced).replacementBookmark, std::nullopt);

    // Resolving repeats the repository check, so a path that still exists is not enough.
    recreateRoot(false);
    EXPECT_EQ(failureOf([&] { resolve(replaced); }), Case::notGitRepository);

    fs::remove_all(root());
    // A vanished folder and unreadable bookmark bytes end in the same error case.
    EXPECT_EQ(failureOf([&] { resolve(replaced); }), Case::invalidBookmark);
    auto garbage = grant;
    garbage.bookmark = "not a bookmark";
    EXPECT_EQ(failureOf([&] { resolve(garbage); }), Case::invalidBookmark);
}

TEST_F(RepositoryGrant, GrantsOfAnotherModeNeedMigrationBeforeTheBookmarkIsRead) {
    ::testing::internal::CaptureStdout();
    auto grant = RepositoryIndexer::authorize(root(), {});
    ::testing::internal::GetCapturedStdout();
    // These bytes would give invalidBookmark if they were read. Getting
    // authorizationNeedsMigration instead proves that the mode is compared first.
    grant.bookmark = "not a bookmark";

    // A grant without a mode counts as a mismatch and is not assumed to have the current one.
    grant.bookmarkMode = std::nullopt;
    EXPECT_EQ(failureOf([&] { RepositoryBookmarkAccess::resolve(grant); }),
              Case::authorizationNeedsMigration);
    grant.bookmarkMode = RepositoryBookmarkMode::sandboxedSecurityScoped;
    EXPECT_EQ(failureOf([&] { RepositoryBookmarkAccess::resolve(grant); }),
              Case::authorizationNeedsMigration);

    // From here the process runs in the other mode, so new grants carry it and resolve under it.
    sandbox_.set("");
    ::testing::internal::CaptureStdout();
    const auto sandboxed = RepositoryIndexer::authorize(root(), {});
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("mode=sandboxedSecurityScoped"),
              std::string::npos);
    EXPECT_EQ(sandboxed.bookmarkMode, RepositoryBookmarkMode::sandboxedSecurityScoped);
    EXPECT_EQ(RepositoryBookmarkAccess::resolve(sandboxed).mode,
              RepositoryBookmarkMode::sandboxedSecurityScoped);
    // The mode that matched at the start of the test is now the foreign one.
    grant.bookmarkMode = RepositoryBookmarkMode::nonSandboxedStandard;
    EXPECT_EQ(failureOf([&] { RepositoryBookmarkAccess::resolve(grant); }),
              Case::authorizationNeedsMigration);
}

} // namespace
} // namespace qm::index
