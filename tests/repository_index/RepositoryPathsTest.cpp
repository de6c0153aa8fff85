#include "repository_index/RepositorySecurity.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm::index {
namespace {

namespace fs = std::filesystem;
using Case = RepositorySecurityError::Case;

std::optional<Case> rootOutcome(const fs::path& root) {
    try {
        RepositorySecurity::validateRoot(root);
        return std::nullopt;
    } catch (const RepositorySecurityError& error) {
        return error.errorCase();
    }
}

TEST(RepositoryRoot, AcceptsCheckoutsAndRefusesTheRest) {
    const testing::TempFolder tree("qm-roots");
    const auto& base = tree.path();
    const testing::ScopedVariable home("HOME", (base / "home").string());
    tree.makeFolder("home/.ssh/.git");
    tree.makeFolder("home/.ssh/inner/.git");
    tree.makeFolder("home/.aws/.git");
    tree.makeFolder("home/.gnupg/.git");
    tree.makeFolder("repo/.git");
    tree.makeFolder("plain");
    tree.write("worktree/.git", "gitdir: /elsewhere\n");
    tree.write("file.txt", "x");
    fs::create_directory_symlink(base / "home/.ssh", base / "ssh-link");
    fs::create_directory_symlink(base / "repo", base / "repo-link");
    fs::create_directory_symlink("/etc", base / "etc-link");

    const std::pair<fs::path, std::optional<Case>> rows[] = {
        {base / "repo", std::nullopt},
        {base / "repo-link", std::nullopt},
        {base / "worktree", std::nullopt},        // .git as a file
        {base / "home/.ssh/inner", std::nullopt}, // only the folders themselves are refused
        {base / "file.txt", Case::invalidRoot},
        {base / "missing", Case::invalidRoot},
        {"", Case::invalidRoot},
        {base / "plain", Case::notGitRepository},
        {"/", Case::unsafeRoot},
        {"/etc", Case::unsafeRoot},
        {"/usr", Case::unsafeRoot},
        {"/proc", Case::unsafeRoot},
        {"/usr/../var", Case::unsafeRoot},
        {base / "home/.ssh", Case::unsafeRoot},
        {base / "home/.ssh/", Case::unsafeRoot},
        {base / "home/.aws", Case::unsafeRoot},
        {base / "home/.gnupg", Case::unsafeRoot},
        {base / "ssh-link", Case::unsafeRoot}, // links are resolved before comparing
        {base / "etc-link", Case::unsafeRoot},
    };
    for (const auto& [root, outcome] : rows) {
        EXPECT_EQ(rootOutcome(root), outcome) << root;
    }
}

TEST(RepositoryRoot, UnsafeListHoldsSystemAndCredentialFolders) {
    const auto roots = RepositorySecurity::unsafeRoots();
    for (const char* entry : {"/", "/System", "/Library", "/private", "/etc", "/usr", "/var",
                              "/root", "/proc", "/sys", "/dev", "/boot"}) {
        EXPECT_NE(std::find(roots.begin(), roots.end(), entry), roots.end()) << entry;
    }
}

TEST(RepositoryPaths, NormalizedPathStaysBelowTheRoot) {
    const testing::TempFolder tree("qm-paths");
    const auto& base = tree.path();
    const auto root = base / "repo";
    tree.write("repo/src/a.ts");
    tree.write("repo2/x.ts");
    tree.write("outside/secret.ts");
    tree.write("repo/Cafe\xCC\x81.ts");
    tree.write("repo/a\\b.ts");
    tree.write("repo/v1../x.ts");
    fs::create_symlink(base / "outside/secret.ts", root / "link-out.ts");
    fs::create_symlink(root / "src/a.ts", root / "link-in.ts");
    fs::create_directory_symlink(root, base / "repo-link");

    struct Row {
        fs::path location;
        fs::path root;
        std::optional<std::string> relative; // absent: pathEscapesRoot
    };
    const Row rows[] = {
        {root, root, ""},
        {root / "", root, ""},
        {root / "src/a.ts", root, "src/a.ts"},
        {root / "src/../src/a.ts", root, "src/a.ts"},
        {root / "src/new/file.ts", root, "src/new/file.ts"}, // need not exist yet
        {base / "repo2/x.ts", root, std::nullopt},           // sibling sharing the name's start
        {root / "../repo2/x.ts", root, std::nullopt},
        {root / "link-out.ts", root, std::nullopt},
        {root / "link-in.ts", root, "src/a.ts"},
        {base / "repo-link/src/a.ts", root, "src/a.ts"},
        {root / "src/a.ts", base / "repo-link", "src/a.ts"},
        {root / "Cafe\xCC\x81.ts", root, "Caf\xC3\xA9.ts"},
        {root / "a\\b.ts", root, "a\\b.ts"}, // a backslash is a name character
        {root / "v1../x.ts", root, "v1../x.ts"},
        {root / "\xFF.ts", root, std::nullopt},
        {base, root, std::nullopt},
    };
    for (const auto& row : rows) {
        try {
            EXPECT_EQ(RepositorySecurity::normalizedPath(row.location, row.root), row.relative)
                << row.location;
        } catch (const RepositorySecurityError& error) {
            EXPECT_EQ(error.errorCase(), Case::pathEscapesRoot);
            EXPECT_EQ(row.relative, std::nullopt) << row.location;
        }
    }
}

// The scan's resolver takes a shortcut for paths without links; every listed path must come out
// as the general resolution has it, and a link to a name that is not UTF-8 is reported apart.
TEST(RepositoryPaths, ResolverAgreesWithTheGeneralResolution) {
    const testing::TempFolder tree("qm-resolver");
    const auto& base = tree.path();
    const auto root = base / "repo";
    tree.write("repo/src/a.ts");
    tree.write("repo/src/deep/b.ts");
    tree.write("repo/Cafe\xCC\x81.ts");
    tree.write("repo/\xFF.ts");
    tree.write("outside/secret.ts");
    tree.write("outside/lib/c.ts");
    fs::create_symlink(root / "src/a.ts", root / "link-in.ts");
    fs::create_symlink("src/deep/b.ts", root / "relative-link.ts");
    fs::create_symlink(base / "outside/secret.ts", root / "link-out.ts");
    fs::create_symlink(root / "missing.ts", root / "dangling.ts");
    fs::create_symlink(root / "\xFF.ts", root / "not-utf8.ts");
    fs::create_directory_symlink(root / "src", root / "src-link");
    fs::create_directory_symlink(base / "outside/lib", root / "lib-out");
    fs::create_directory_symlink(root / "src/deep", root / "src/deep-link");

    struct Row {
        const char* listed;
        std::optional<std::string> relative; // absent: pathEscapesRoot
    };
    const Row rows[] = {
        {"src/a.ts", "src/a.ts"},
        {"src/deep/b.ts", "src/deep/b.ts"},
        {"Cafe\xCC\x81.ts", "Caf\xC3\xA9.ts"},
        {"link-in.ts", "src/a.ts"},
        {"relative-link.ts", "src/deep/b.ts"},
        {"src-link/a.ts", "src/a.ts"},           // a folder on the way is a link
        {"src/deep-link/b.ts", "src/deep/b.ts"}, // a link below a plain folder
        {"src/new/file.ts", "src/new/file.ts"},  // need not exist
        {"dangling.ts", "dangling.ts"},          // as the general resolution has it
        {"src/./a.ts", "src/a.ts"},
        {"src-link", "src"},
        {"link-out.ts", std::nullopt},
        {"lib-out/c.ts", std::nullopt},
        {"src/../../outside/secret.ts", std::nullopt},
    };
    std::vector<std::string_view> listed;
    for (const auto& row : rows) {
        listed.push_back(row.listed);
    }
    listed.push_back("not-utf8.ts");
    // Folders the resolver was not told of take the general resolution.
    for (const auto& known : {listed, std::vector<std::string_view>{}}) {
        const RootPathResolver resolver(root, known);
        for (const auto& row : rows) {
            try {
                EXPECT_EQ(resolver.normalizedPath(row.listed), row.relative) << row.listed;
                EXPECT_EQ(RepositorySecurity::normalizedPath(root / row.listed, root), row.relative)
                    << row.listed;
            } catch (const RepositorySecurityError& error) {
                EXPECT_EQ(error.errorCase(), Case::pathEscapesRoot);
                EXPECT_EQ(row.relative, std::nullopt) << row.listed;
            }
        }
        EXPECT_EQ(resolver.normalizedPath("not-utf8.ts"), std::nullopt);
    }
    EXPECT_THROW(RepositorySecurity::normalizedPath(root / "not-utf8.ts", root),
                 RepositorySecurityError);
}

} // namespace
} // namespace qm::index
