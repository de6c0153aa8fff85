#include "platform/text/Regex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qm::text {
namespace {

using namespace std::chrono_literals;

TEST(Regex, MatchesWithIcuMeaningOfClassesAndFlags) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"\\bkey\\b", "a key here", true},
        {"\\bkey\\b", "monkeys", false},
        {"(?i)password\\s*=", "PassWord  = x", true},
        {"password", "PASSWORD", false},
        {"\\w+", "\xC3\xA9t\xC3\xA9", true},     // letters outside ASCII are word characters
        {"^\\w{3}$", "\xC3\xA9t\xC3\xA9", true}, // one \w per code point, not per byte
        {"\\s",
         "a\xE2\x80\x83"
         "b",
         true}, // EM SPACE is \s in ICU
        {"a.c",
         "a\xF0\x9F\x98\x80"
         "c",
         true}, // . takes a whole supplementary code point
        {"x", "", false},
        {"^$", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Regex(c.pattern).matches(c.text), c.matches) << c.pattern << " on " << c.text;
    }
}

TEST(Regex, ReportsMatchesWithByteOffsetsAndAbsentGroups) {
    const Regex regex("(\\d+)(x)?");
    const std::string text = "\xC3\xA9"
                             "12x 7";
    const auto first = regex.firstMatch(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->whole(), (Capture{2, 5, "12x"}));
    EXPECT_EQ(first->groups[1], (Capture{2, 4, "12"}));
    EXPECT_EQ(first->groups[2], (Capture{4, 5, "x"}));

    const auto all = regex.allMatches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].whole(), (Capture{6, 7, "7"}));
    EXPECT_EQ(all[1].groups[2], std::nullopt);
    EXPECT_EQ(regex.groupCount(), 2u);

    std::vector<Capture> visited;
    regex.forEachMatch(text, [&](const Match& match) {
        visited.push_back(match.whole());
        return false; // the first one only
    });
    EXPECT_EQ(visited, (std::vector<Capture>{first->whole()}));
    EXPECT_FALSE(regex.firstMatch("none"));
}

TEST(Regex, EmptyMatchesAdvanceOneCharacter) {
    const auto all = Regex("a*").allMatches("\xC3\xA9"
                                            "aa");
    ASSERT_EQ(all.size(), 3u); // "" at 0, "aa" at 2, "" at the end
    EXPECT_EQ(all[0].whole(), (Capture{0, 0, ""}));
    EXPECT_EQ(all[1].whole(), (Capture{2, 4, "aa"}));
    EXPECT_EQ(all[2].whole(), (Capture{4, 4, ""}));
}

TEST(Regex, IllFormedInputIsSearchedAsReplacementCharacters) {
    const auto match = Regex("b\\w").firstMatch("a\xFF"
                                                "bc");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->whole(), (Capture{2, 4, "bc"}));
}

TEST(Regex, RefusesInvalidPatterns) {
    for (const char* pattern : {"(", "[a-", "a{2,1}", "(?<name"}) {
        EXPECT_THROW(Regex{pattern}, RegexSyntaxError) << pattern;
    }
}

TEST(Regex, TimeLimitEndsPathologicalSearchOfLongLine) {
    // Quadratic work: every start position scans to the end of the 300 kB line before failing.
    const std::string line(300'000, 'a');
    const Regex regex("\\w+@");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(regex.matches(line, {.timeLimit = 50ms, .stop = {}}), RegexTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Regex, StopTokenEndsSearch) {
    const std::string line(300'000, 'a');
    const Regex regex("\\w+@");
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(30ms);
        source.request_stop();
    });
    EXPECT_THROW(regex.allMatches(line, {.timeLimit = std::nullopt, .stop = source.get_token()}),
                 RegexStopped);
    stopper.join();

    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(Regex("a").matches(std::string(100'000, 'b'),
                                    {.timeLimit = {}, .stop = already.get_token()}),
                 RegexStopped);
}

TEST(Regex, LimitsDoNotDisturbOrdinarySearches) {
    std::stop_source source;
    const std::string text = std::string(200'000, 'x') + "AKIA";
    EXPECT_TRUE(Regex("AKIA").matches(text, {.timeLimit = 10s, .stop = source.get_token()}));
}

TEST(Regex, OneCompiledPatternServesManyThreads) {
    const Regex regex("(\\w+)@(\\w+)");
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const auto match = regex.firstMatch("mail me: user" + std::to_string(i) + "@host");
                if (match && match->groups[2]->text == "host") {
                    ++found;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(found.load(), 8 * 200);
}

} // namespace
} // namespace qm::text
