/*
 * Takes one repository through the fixture's operations in order, then checks that its folder is
 * gone after the scope ends.
 */
#include "support/git/GitFixture.hpp"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

TEST(GitFixture, MakesRepositoriesWithRawNamesRemotesAndConflicts) {
    std::filesystem::path kept;
    {
        GitFixture repo;
        kept = repo.root();
        repo.write("dir/\xFF name.txt", "x");
        const auto first = repo.commitAll();
        EXPECT_EQ(first.size(), 40u);
        // The explicit length keeps the final NUL: 4 bytes for "dir/", 1 raw byte, 9 for "
        // name.txt" and 1 NUL make 15.
        EXPECT_EQ(repo.git({"ls-files", "-z"}), std::string("dir/\xFF name.txt\0", 15));
        EXPECT_EQ(repo.git({"branch", "--show-current"}), "main\n");

        repo.addRemote("origin", "https://example.invalid/r.git");
        EXPECT_EQ(repo.git({"remote"}), "origin\n");

        repo.makeConflict("c.txt");
        // AA means both sides added the file, which their common commit lacks.
        EXPECT_EQ(repo.git({"status", "--porcelain", "c.txt"}), "AA c.txt\n");

        // Git refuses the checkout in detachHead while the conflict is unresolved.
        repo.git({"merge", "--abort"});
        repo.detachHead();
        EXPECT_EQ(repo.git({"branch", "--show-current"}), "");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

} // namespace
} // namespace qm::testing
