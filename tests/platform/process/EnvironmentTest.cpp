#include "platform/process/Environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::process {
namespace {

using Entries = std::vector<std::string>;

TEST(Environment, CopiesTheCurrentOne) {
    ::setenv("QM_ENVIRONMENT_PROBE", "a=b", 1);
    const auto environment = Environment::current();
    EXPECT_TRUE(environment.has("QM_ENVIRONMENT_PROBE"));
    EXPECT_NE(std::find(environment.entries().begin(), environment.entries().end(),
                        "QM_ENVIRONMENT_PROBE=a=b"),
              environment.entries().end());
    ::unsetenv("QM_ENVIRONMENT_PROBE");
}

TEST(Environment, SetsRemovesAndRemovesByPrefix) {
    Environment environment;
    environment.set("GIT_DIR", "/elsewhere").set("PATH", "/bin").set("GIT", "x");
    environment.set("PATH", "/usr/bin").set("GIT_WORK_TREE", "/w");
    EXPECT_EQ(environment.entries(),
              (Entries{"GIT_DIR=/elsewhere", "GIT=x", "PATH=/usr/bin", "GIT_WORK_TREE=/w"}));

    environment.removePrefixed("GIT_");
    EXPECT_EQ(environment.entries(), (Entries{"GIT=x", "PATH=/usr/bin"}));
    environment.remove("GIT").remove("ABSENT");
    EXPECT_EQ(environment.entries(), (Entries{"PATH=/usr/bin"}));
    // A name is matched whole, never as a prefix of a longer name.
    EXPECT_FALSE(environment.has("PAT"));
}

} // namespace
} // namespace qm::process
