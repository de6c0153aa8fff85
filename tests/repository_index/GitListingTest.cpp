#include "repository_index/GitMetadata.hpp"
#include "repository_index/RepositorySecurityError.hpp"

#include <gtest/gtest.h>

namespace qm::index {

void PrintTo(const GitVisiblePath& entry, std::ostream* out) {
    *out << ::testing::PrintToString(entry.path) << " (raw "
         << ::testing::PrintToString(entry.rawPath) << ")";
}

namespace {

std::string zeroJoined(std::initializer_list<std::string> names) {
    std::string joined;
    for (const auto& name : names) {
        joined += name;
        joined.push_back('\0');
    }
    return joined;
}

TEST(GitListing, KeepsLegalNamesAndRawBytes) {
    const auto listing = parseGitListing(zeroJoined({
        "src/b.ts",
        "...",
        "v1../x.ts",
        "..x",
        "x..",
        "a\\b.ts",
        "..\\x",
        "sub/",
        "Cafe\xCC\x81.ts",
        "bad\xFF.ts",
        "src/b.ts",
        "",
        "src/a.ts",
    }));
    const std::vector<GitVisiblePath> expected{
        {"...", "..."},
        {"..\\x", "..\\x"},
        {"..x", "..x"},
        {"Caf\xC3\xA9.ts", "Cafe\xCC\x81.ts"}, // NFC key, raw name to open
        {"a\\b.ts", "a\\b.ts"},                // the backslash stays a name character
        {"src/a.ts", "src/a.ts"},
        {"src/b.ts", "src/b.ts"},
        {"sub/", "sub/"},
        {"v1../x.ts", "v1../x.ts"},
        {"x..", "x.."},
    };
    EXPECT_EQ(listing, expected);
    EXPECT_TRUE(parseGitListing("").empty());
}

TEST(GitListing, OneNfcFormIsListedOnceUnderTheFirstRawName) {
    const auto listing = parseGitListing(zeroJoined({"Caf\xC3\xA9", "Cafe\xCC\x81"}));
    EXPECT_EQ(listing, (std::vector<GitVisiblePath>{{"Caf\xC3\xA9", "Caf\xC3\xA9"}}));
}

TEST(GitListing, AnUnsafePathFailsTheWholeListing) {
    for (const char* unsafe : {"a//b", "/etc/passwd", "..", "../x", "a/../b", "a/..", "a//"}) {
        try {
            parseGitListing(zeroJoined({"ok.ts", unsafe}));
            ADD_FAILURE() << unsafe;
        } catch (const RepositorySecurityError& error) {
            EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::pathEscapesRoot) << unsafe;
        }
    }
}

} // namespace
} // namespace qm::index
