// The link sheet's remote comparison: the outcomes the sheet promises, and remotes that a
// blanket replacement of "git@", schemes, ":" and ".git" anywhere would wrongly equate.

#include "screens/repository/RemoteMatch.hpp"

#include <gtest/gtest.h>

namespace qm::screens {
namespace {

constexpr const char* confirmed = "Repository match confirmed.";
constexpr const char* mismatch = "The selected repository does not match this local checkout.";

struct RemoteCase {
    const char* local;
    const char* backend;
    bool matches;
};

class RemoteComparison : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteComparison, TellsMatchFromMismatch) {
    const auto& [local, backend, matches] = GetParam();
    EXPECT_EQ(remoteMatchText(std::string(local), std::string(backend)).toStdString(),
              matches ? confirmed : mismatch)
        << local << " against " << backend;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RemoteComparison,
    ::testing::Values(
        // One host and path in SSH, SSH URL and HTTPS notation, any letter case, with or
        // without ".git".
        RemoteCase{"git@github.com:acme/billing.git", "https://github.com/acme/billing", true},
        RemoteCase{"ssh://git@github.com/acme/billing.git", "https://github.com/acme/billing.git",
                   true},
        RemoteCase{"git@GitHub.com:Acme/Billing.git", "https://github.com/acme/billing", true},
        RemoteCase{"https://github.com/acme/billing", "https://github.com/acme/billing.git", true},
        RemoteCase{"github.com:acme/billing", "https://github.com/acme/billing", true},
        // Plain HTTP never matches HTTPS; a trailing "/" makes them differ.
        RemoteCase{"http://github.com/acme/billing", "https://github.com/acme/billing", false},
        RemoteCase{"https://github.com/acme/billing/", "https://github.com/acme/billing", false},
        RemoteCase{"https://github.com/acme/billing.git/", "https://github.com/acme/billing",
                   false},
        // ".git" inside a name is part of the name.
        RemoteCase{"https://example.com/acme/tools.git-utils",
                   "https://example.com/acme/tools-utils", false},
        RemoteCase{"https://example.com/acme.github/app", "https://example.com/acmehub/app", false},
        // A port is no path segment.
        RemoteCase{"ssh://git@example.com:2222/acme/app.git", "https://example.com/2222/acme/app",
                   false},
        RemoteCase{"https://example.com:8443/acme/app", "https://example.com/8443/acme/app", false},
        // "git@" or a scheme inside the path is kept.
        RemoteCase{"https://example.com/git@acme/app", "https://example.com/acme/app", false},
        RemoteCase{"https://example.com/mirror/https://acme/app",
                   "https://example.com/mirror/acme/app", false},
        // Different hosts or owners.
        RemoteCase{"git@github.com:acme/billing.git", "https://gitlab.com/acme/billing", false},
        RemoteCase{"git@github.com:acme/billing.git", "https://github.com/other/billing", false}));

TEST(RemoteMatchText, NeedsALocalRemoteFirstAndThenAChosenRepository) {
    EXPECT_EQ(remoteMatchText(std::nullopt, std::string("https://example.com/a")).toStdString(),
              "No Git remote is configured, so the match cannot be verified.");
    EXPECT_EQ(remoteMatchText(std::nullopt, std::nullopt).toStdString(),
              "No Git remote is configured, so the match cannot be verified.");
    EXPECT_EQ(remoteMatchText(std::string("https://example.com/a"), std::nullopt).toStdString(),
              "Select an existing repository.");
}

TEST(CanonicalRemote, ReducesTheThreeNotationsToHostAndPath) {
    for (const char* remote :
         {"git@github.com:acme/billing.git", "ssh://git@github.com/acme/billing.git",
          "https://github.com/acme/billing.git"}) {
        EXPECT_EQ(canonicalRemote(QString::fromUtf8(remote)).toStdString(),
                  "github.com/acme/billing")
            << remote;
    }
}

} // namespace
} // namespace qm::screens
