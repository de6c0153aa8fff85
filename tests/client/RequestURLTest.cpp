#include "client/RequestURL.hpp"

#include "client/APIError.hpp"
#include "client/URLComponents.hpp"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

struct SplitCase {
    const char* text;
    std::optional<URLComponents> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.text;
}

class URLSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(URLSplitting, SplitsStrictlyWithoutDecoding) {
    EXPECT_EQ(URLComponents::split(GetParam().text), GetParam().expected);
}

using O = std::optional<std::string>;
using P = std::optional<int>;

INSTANTIATE_TEST_SUITE_P(
    Addresses, URLSplitting,
    testing::Values(
        SplitCase{"http://127.0.0.1:3000",
                  URLComponents{"http", "127.0.0.1", {}, 3000, "", {}, {}}},
        SplitCase{"https://Example.com/prefix/?a=%20b#top",
                  URLComponents{"https", "Example.com", {}, {}, "/prefix/", "a=%20b", "top"}},
        SplitCase{"http://user:secret@host:08080/x",
                  URLComponents{"http", "host", "user:secret", 8080, "/x", {}, {}}},
        SplitCase{"http://host:/", URLComponents{"http", "host", {}, {}, "/", {}, {}}},
        SplitCase{"http://[::1]:80/", URLComponents{"http", "[::1]", {}, 80, "/", {}, {}}},
        SplitCase{"http://host?", URLComponents{"http", "host", {}, {}, "", "", {}}},
        SplitCase{"file:/tmp/x", URLComponents{"file", {}, {}, {}, "/tmp/x", {}, {}}},
        SplitCase{"localhost:3000", URLComponents{"localhost", {}, {}, {}, "3000", {}, {}}},
        // Refused: no scheme, bad characters, bad escapes, bad ports, bad hosts.
        SplitCase{"example.com", std::nullopt}, SplitCase{"", std::nullopt},
        SplitCase{"1http://host", std::nullopt}, SplitCase{"http://ho st", std::nullopt},
        SplitCase{"http://host/a b", std::nullopt}, SplitCase{"http://host/%zz", std::nullopt},
        SplitCase{"http://host/%4", std::nullopt}, SplitCase{"http://host:65536", std::nullopt},
        SplitCase{"http://host:8o", std::nullopt}, SplitCase{"http://a@b@host", std::nullopt},
        SplitCase{"http://[::1", std::nullopt}, SplitCase{"http://[::1]x", std::nullopt},
        SplitCase{"http://h\xc3\xa9/", std::nullopt}, SplitCase{"http://host/{x}", std::nullopt},
        SplitCase{"x://host/?q#f#g", std::nullopt}));

struct BuildCase {
    const char* base;
    const char* path;
    const char* expected; // nullptr: invalidBaseURL
};

void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << c.base << " + " << c.path;
}

class RequestURLBuilding : public testing::TestWithParam<BuildCase> {};

TEST_P(RequestURLBuilding, ReplacesPathAndQueryAsTheyStand) {
    const auto& c = GetParam();
    if (c.expected) {
        EXPECT_EQ(requestURL(c.base, c.path), c.expected);
        return;
    }
    try {
        requestURL(c.base, c.path);
        FAIL() << "a URL was formed";
    } catch (const APIError& error) {
        EXPECT_EQ(error.errorCase(), APIError::Case::invalidBaseURL);
        EXPECT_STREQ(error.what(), "The server address is not valid.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestURLBuilding,
    testing::Values(BuildCase{"http://h:1/prefix", "/api/health", "http://h:1/api/health"},
                    BuildCase{"http://h/prefix?k=v", "/api/inbox", "http://h/api/inbox?k=v"},
                    BuildCase{"http://h/prefix?k=v", "/api/projects?archived=false",
                              "http://h/api/projects?archived=false"},
                    BuildCase{"http://h/?k=v", "/api/inbox?", "http://h/api/inbox?"},
                    BuildCase{"http://h", "/api/tasks?filter=a%20b&status=%2B",
                              "http://h/api/tasks?filter=a%20b&status=%2B"},
                    BuildCase{"http://h", "/api/projects/a%2Fb%3F/repositories",
                              "http://h/api/projects/a%2Fb%3F/repositories"},
                    BuildCase{"http://h", "/a?b?c", "http://h/a?b?c"},
                    BuildCase{"https://u:p@h:8443/x#frag", "/api/health",
                              "https://u:p@h:8443/api/health"},
                    BuildCase{"not a url", "/api/health", nullptr},
                    BuildCase{"example.com", "/api/health", nullptr},
                    BuildCase{"http://h", "api/health", nullptr},
                    BuildCase{"http://h", "/api/a b", nullptr},
                    BuildCase{"http://h", "/api?x=#", nullptr}));

} // namespace
} // namespace qm::client
