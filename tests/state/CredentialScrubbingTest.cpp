/*
 * Runs scrubCredentials over a table of texts and compares each result with the exact text
 * expected, covering keyword spellings, separators, several values in one text and texts that stay
 * as they are.
 */
#include "state/CredentialScrubbing.hpp"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

TEST(CredentialScrubbing, MasksTheValueAfterEachKeyword) {
    // The separator goes with the value but punctuation after it stays: "token=abc123," becomes
    // "token [REDACTED],".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"push failed: token=abc123, retry later", "push failed: token [REDACTED], retry later"},
        {"Authorization : Bearer xyz next", "Authorization : Bearer [REDACTED] next"},
        {"PASSWORD: hunter2", "PASSWORD [REDACTED]"},
        {"api_key=k1 apikey:k2 API-KEY k3",
         "api_key [REDACTED] apikey [REDACTED] API-KEY [REDACTED]"},
        {"bearer   value", "bearer [REDACTED]"},
        {"nothing secret here", "nothing secret here"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(scrubCredentials(text), expected) << text;
    }
}

} // namespace
} // namespace qm::app
