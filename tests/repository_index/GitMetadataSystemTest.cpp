#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "support/git/GitFixture.hpp"
#include "support/git/ScopedVariable.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace qm::index {

void PrintTo(const GitVisiblePath& entry, std::ostream* out) {
    *out << ::testing::PrintToString(entry.path) << " (raw "
         << ::testing::PrintToString(entry.rawPath) << ")";
}

namespace {

namespace fs = std::filesystem;
using qm::testing::GitFixture;

struct Read {
    GitIdentity identity;
    std::string log;
};

Read readIdentity(const fs::path& folder) {
    ::testing::internal::CaptureStdout();
    auto identity = RepositoryIndexer::repositoryIdentity(folder);
    return {std::move(identity), ::testing::internal::GetCapturedStdout()};
}

std::string logLine(const char* branch, const char* head, const char* dirty, int remotes,
                    const char* canonicalRemote) {
    return std::string("[RepositoryMetadata] root=resolved branch=") + branch + " head=" + head +
           " dirty=" + dirty + " remotes=count:" + std::to_string(remotes) +
           " canonicalRemote=" + canonicalRemote + " fingerprint=success\n";
}

std::string folderName(const GitFixture& repo) {
    return repo.root().filename().string();
}

TEST(GitIdentity, ReadsBranchHeadRemoteAndState) {
    GitFixture repo;
    repo.write("a.txt", "a");
    const auto head = repo.commitAll();
    repo.addRemote("upstream", "https://host/upstream.git");
    repo.addRemote("origin", "https://user:secret@host/org/r.git");

    const auto read = readIdentity(repo.root());
    EXPECT_EQ(read.identity,
              (GitIdentity{"main", head, "https://host/org/r.git",
                           RepositorySecurity::hash("https://host/org/r.git|" + head), false, false,
                           "clean"}));
    EXPECT_EQ(read.log, logLine("success", "success", "success", 2, "success"));
    EXPECT_EQ(read.log.find("secret"), std::string::npos);
}

TEST(GitIdentity, HandlesDetachedUnbornAndRemoteChoices) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> remotes;
        bool commit;
        bool detach;
        std::optional<std::string> remoteURL;
        const char* log;
    };
    const Row rows[] = {
        {"detached", {}, true, true, std::nullopt, "detached"},
        {"unborn", {}, false, false, std::nullopt, "unborn"},
        {"two without origin",
         {{"upstream", "https://h/u.git"}, {"fork", "https://h/f.git"}},
         true,
         false,
         std::nullopt,
         "no origin"},
        {"one remote", {{"fork", "git@h:f.git"}}, true, false, "git@h:f.git", "one"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GitFixture repo;
        std::optional<std::string> head;
        if (row.commit) {
            repo.write("a.txt", "a");
            head = repo.commitAll();
        }
        if (row.detach) {
            repo.detachHead();
        }
        for (const auto& [name, url] : row.remotes) {
            repo.addRemote(name, url);
        }
        const auto read = readIdentity(repo.root());
        const auto& identity = read.identity;
        EXPECT_EQ(identity.headCommit, head);
        EXPECT_EQ(identity.detached, row.detach);
        EXPECT_EQ(identity.branch, row.detach ? std::nullopt : std::optional<std::string>("main"));
        EXPECT_EQ(identity.remoteURL, row.remoteURL);
        EXPECT_EQ(identity.fingerprint,
                  RepositorySecurity::hash(row.remoteURL.value_or(folderName(repo)) + "|" +
                                           head.value_or("")));
        EXPECT_EQ(read.log, logLine("success", head ? "success" : "failed", "success",
                                    static_cast<int>(row.remotes.size()),
                                    row.remoteURL ? "success" : "missing"));
    }
}

TEST(GitIdentity, CountsChangesAndFollowsNewCommits) {
    GitFixture repo;
    repo.write("a.txt", "a");
    repo.write("b.txt", "b");
    const auto first = readIdentity(repo.root()).identity.fingerprint;
    repo.commitAll();
    const auto second = readIdentity(repo.root()).identity;
    EXPECT_NE(second.fingerprint, first);
    EXPECT_EQ(second.changeSummary, "clean");
    EXPECT_FALSE(second.dirty);

    repo.write("a.txt", "changed");
    repo.remove("b.txt");
    repo.write("new.txt", "n");
    const auto dirty = readIdentity(repo.root()).identity;
    EXPECT_TRUE(dirty.dirty);
    EXPECT_EQ(dirty.changeSummary, "dirty (3 changes)");
    EXPECT_EQ(dirty.fingerprint, second.fingerprint); // the working tree is not part of it
}

TEST(GitIdentity, AFailedStatusIsUnknownNotClean) {
    const qm::testing::TempFolder plain("qm-not-a-repo");
    const auto read = readIdentity(plain.path());
    EXPECT_EQ(read.identity,
              (GitIdentity{std::nullopt, std::nullopt, std::nullopt,
                           RepositorySecurity::hash(plain.path().filename().string() + "|"), false,
                           true, "unknown"}));
    EXPECT_EQ(read.log, logLine("failed", "failed", "failed", 0, "missing"));

    // Only the status read fails here (the index is unreadable); the rest is still read.
    GitFixture repo;
    repo.write("a.txt", "a");
    const auto head = repo.commitAll();
    repo.write(".git/index", "not an index");
    const auto damaged = readIdentity(repo.root());
    EXPECT_EQ(damaged.identity.headCommit, head);
    EXPECT_EQ(damaged.identity.branch, "main");
    EXPECT_FALSE(damaged.identity.dirty);
    EXPECT_EQ(damaged.identity.changeSummary, "unknown");
    EXPECT_EQ(damaged.log, logLine("success", "success", "failed", 0, "missing"));
}

TEST(GitIdentity, OurGitVariablesCannotRedirectTheRead) {
    GitFixture repo;
    repo.write("a.txt", "a");
    const auto head = repo.commitAll();
    GitFixture other;
    other.write("b.txt", "b");
    other.commitAll();
    other.addRemote("origin", "https://other/elsewhere.git");

    const qm::testing::ScopedVariable gitDir("GIT_DIR", (other.root() / ".git").string());
    const qm::testing::ScopedVariable workTree("GIT_WORK_TREE", other.root().string());
    const qm::testing::ScopedVariable injected("GIT_CONFIG_PARAMETERS",
                                               "'remote.origin.url'='https://x/y'");
    const auto identity = readIdentity(repo.root()).identity;
    EXPECT_EQ(identity.headCommit, head);
    EXPECT_EQ(identity.remoteURL, std::nullopt);
    EXPECT_EQ(RepositoryIndexer::gitVisiblePaths(repo.root()),
              (std::vector<GitVisiblePath>{{"a.txt", "a.txt"}}));
}

// Two commands in the repository's own configuration that a read could run, each leaving its
// mark: the file-system monitor hook and a content filter whose driver name holds a "=" (which
// a "-c name=value" argument could not carry).
void installMarkingCommands(const GitFixture& repo, const fs::path& monitorMark,
                            const fs::path& filterMark) {
    const fs::path hook = repo.root() / ".git" / "monitor-hook";
    std::ofstream(hook) << "#!/bin/sh\necho ran >> '" << monitorMark.string() << "'\n";
    fs::permissions(hook, fs::perms::owner_all);
    repo.git({"config", "core.fsmonitor", hook.string()});
    repo.git(
        {"config", "filter.a=b.clean", "sh -c 'echo ran >> \"$0\"; cat' " + filterMark.string()});
    repo.git({"config", "filter.a=b.required", "true"});
}

TEST(GitIdentity, RepositoryConfigurationRunsNoCommandsAndTakesNoLocks) {
    GitFixture repo;
    repo.write(".gitattributes", "*.txt filter=a=b\n");
    repo.write("a.txt", "a");
    repo.commitAll();
    const qm::testing::TempFolder marks("qm-marks");
    const fs::path monitorMark = marks.path() / "monitor";
    const fs::path filterMark = marks.path() / "filter";
    installMarkingCommands(repo, monitorMark, filterMark);
    // Stale index stat data: a status compares contents (through the filter) and, when it may
    // write, refreshes and rewrites the index.
    repo.write("a.txt", "a");
    struct stat before {};
    ASSERT_EQ(::stat((repo.root() / ".git/index").c_str(), &before), 0);

    const auto read = readIdentity(repo.root());
    RepositoryIndexer::gitVisiblePaths(repo.root());
    EXPECT_EQ(read.identity.changeSummary, "clean");
    EXPECT_EQ(read.log, logLine("success", "success", "success", 0, "missing"));
    EXPECT_FALSE(fs::exists(monitorMark));
    EXPECT_FALSE(fs::exists(filterMark));
    struct stat after {};
    ASSERT_EQ(::stat((repo.root() / ".git/index").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // The same read without those protections runs both commands and rewrites the index.
    repo.git({"status", "--porcelain"});
    EXPECT_TRUE(fs::exists(monitorMark));
    EXPECT_TRUE(fs::exists(filterMark));
    ASSERT_EQ(::stat((repo.root() / ".git/index").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
}

TEST(GitIdentity, FiltersTheUserInstalledStillApply) {
    GitFixture repo;
    repo.write(".gitattributes", "*.txt filter=user\n");
    repo.write("a.txt", "a");
    repo.commitAll();
    const qm::testing::TempFolder home("qm-home");
    const fs::path mark = home.path() / "mark";
    repo.git({"config", "--file", (home.path() / ".gitconfig").string(), "filter.user.clean",
              "sh -c 'echo ran >> \"$0\"; cat' " + mark.string()});
    const qm::testing::ScopedVariable homeVariable("HOME", home.path().string());
    repo.write("a.txt", "a");

    EXPECT_EQ(readIdentity(repo.root()).identity.changeSummary, "clean");
    EXPECT_TRUE(fs::exists(mark));
}

TEST(GitListing, ListsTrackedAndUntrackedNamesAsGitHasThem) {
    GitFixture repo;
    repo.write(".gitignore", "ignored.log\n");
    repo.write("src/a.ts", "a");
    repo.write("a\\b.ts", "b");
    repo.write("Cafe\xCC\x81.ts", "nfd");
    repo.write("bad\xFF.ts", "x");
    repo.write("...", "dots");
    repo.write("v1../x.ts", "x");
    repo.write("..\\x", "x");
    repo.commitAll();
    repo.makeConflict("conflict.ts");
    repo.write("untracked.ts", "u");
    repo.write("ignored.log", "i");
    // An untracked repository inside is listed as its folder, with a trailing "/".
    GitFixture nested;
    fs::rename(nested.root(), repo.root() / "nested");
    fs::create_directory(nested.root()); // so the fixture can remove its folder

    const auto listing = RepositoryIndexer::gitVisiblePaths(repo.root());
    const std::vector<GitVisiblePath> expected{
        {"...", "..."},
        {"..\\x", "..\\x"},
        {".gitignore", ".gitignore"},
        {"Caf\xC3\xA9.ts", "Cafe\xCC\x81.ts"},
        {"a\\b.ts", "a\\b.ts"},
        {"conflict.ts", "conflict.ts"},
        {"nested/", "nested/"},
        {"src/a.ts", "src/a.ts"},
        {"untracked.ts", "untracked.ts"},
        {"v1../x.ts", "v1../x.ts"},
    };
    EXPECT_EQ(listing, expected);
    // The raw name is the one that opens the file.
    ASSERT_EQ(listing.size(), expected.size());
    EXPECT_TRUE(fs::exists(repo.root() / listing[3].rawPath));
}

TEST(GitListing, ANonRepositoryIsRefused) {
    const qm::testing::TempFolder plain("qm-not-a-repo");
    try {
        RepositoryIndexer::gitVisiblePaths(plain.path());
        ADD_FAILURE() << "listed";
    } catch (const RepositorySecurityError& error) {
        EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::notGitRepository);
    }
}

} // namespace
} // namespace qm::index
