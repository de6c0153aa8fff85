#include "platform/time/Time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::chrono;
using qm::time::Instant;

Instant at(std::int64_t unixSeconds, std::int64_t nanoseconds = 0) {
    return Instant(duration_cast<Instant::duration>(seconds(unixSeconds) +
                                                    std::chrono::nanoseconds(nanoseconds)));
}

struct ParseCase {
    const char* text;
    std::optional<Instant> expected;
};

// 2025-03-01T09:30:12Z is 1740821412 seconds after the Unix epoch.
const ParseCase parseCases[] = {
    // With fractional seconds, then without.
    {"2025-03-01T09:30:12.345Z", at(1740821412, 345'000'000)},
    {"2025-03-01T09:30:12Z", at(1740821412)},
    {"2025-03-01T09:30:12.5Z", at(1740821412, 500'000'000)},
    {"2025-03-01T09:30:12.123456789Z", at(1740821412, 123'456'789)},
    {"2025-03-01T09:30:12.1234567891Z", at(1740821412, 123'456'789)},
    // Numeric offsets move the moment to UTC.
    {"2025-03-01T11:30:12+02:00", at(1740821412)},
    {"2025-03-01T04:00:12.345-05:30", at(1740821412, 345'000'000)},
    {"2025-03-01T09:30:12-00:00", at(1740821412)},
    {"2025-03-01T00:30:00+23:59", at(1740821412 - 9 * 3600 - 12 - 23 * 3600 - 59 * 60)},
    // Lower-case T and Z, which the internet date-time form allows.
    {"2025-03-01t09:30:12z", at(1740821412)},
    // Calendar edges.
    {"2024-02-29T00:00:00Z", at(1709164800)},
    {"1970-01-01T00:00:00Z", at(0)},
    {"1969-12-31T23:59:59.5Z", at(-1, 500'000'000)},
    {"2001-01-01T00:00:00Z", at(978307200)},
    // A date without a time of day, and other forms that are not internet date-times.
    {"2025-03-01", std::nullopt},
    {"2025-03-01T09:30Z", std::nullopt},
    {"2025-03-01T09:30:12", std::nullopt},
    {"2025-03-01 09:30:12Z", std::nullopt},
    {"2025-03-01T09:30:12+0200", std::nullopt},
    {"2025-03-01T09:30:12+02", std::nullopt},
    {"2025-03-01T09:30:12.Z", std::nullopt},
    {"2025-03-01T09:30:12,5Z", std::nullopt},
    {"20250301T093012Z", std::nullopt},
    {"2025-3-01T09:30:12Z", std::nullopt},
    {"+2025-03-01T09:30:12Z", std::nullopt},
    {" 2025-03-01T09:30:12Z", std::nullopt},
    {"2025-03-01T09:30:12Z ", std::nullopt},
    {"2025-03-01T09:30:12ZZ", std::nullopt},
    {"2025-03-01T09:30:12UTC", std::nullopt},
    {"", std::nullopt},
    {"yesterday", std::nullopt},
    // Moments the clock cannot hold fail instead of wrapping around.
    {"2999-01-01T00:00:00Z", std::nullopt},
    {"1600-01-01T00:00:00Z", std::nullopt},
    {"9999-12-31T23:59:59.999Z", std::nullopt},
    {"2262-04-10T00:00:00Z", at(9223200000)},
    // Out-of-range fields.
    {"2025-13-01T09:30:12Z", std::nullopt},
    {"2025-00-01T09:30:12Z", std::nullopt},
    {"2025-02-29T09:30:12Z", std::nullopt},
    {"2025-04-31T09:30:12Z", std::nullopt},
    {"2025-03-00T09:30:12Z", std::nullopt},
    {"2025-03-01T24:00:00Z", std::nullopt},
    {"2025-03-01T09:60:12Z", std::nullopt},
    {"2025-03-01T09:30:60Z", std::nullopt},
    {"2025-03-01T09:30:12+24:00", std::nullopt},
    {"2025-03-01T09:30:12+02:60", std::nullopt},
};

TEST(TimeTest, ParsesOnlyStrictInternetDateTimes) {
    for (const auto& c : parseCases) {
        EXPECT_EQ(qm::time::parseISO8601(c.text), c.expected) << c.text;
    }
}

TEST(TimeTest, FormatsInUtcWithoutFractions) {
    const struct {
        Instant instant;
        const char* text;
    } cases[] = {
        {at(1740821412, 999'000'000), "2025-03-01T09:30:12Z"},
        {at(0), "1970-01-01T00:00:00Z"},
        {at(-1, 500'000'000), "1969-12-31T23:59:59Z"},
        {at(1709164800 + 86399), "2024-02-29T23:59:59Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::time::formatISO8601(c.instant), c.text);
        EXPECT_EQ(qm::time::parseISO8601(c.text),
                  floor<seconds>(c.instant)); // what is written reads back to the second
    }
}

TEST(TimeTest, JsonCodecNamesTheRejectedDate) {
    try {
        qm::json::decode<Instant>(qm::json::Value("2025-03-01"), "createdAt");
        FAIL() << "a date without a time was read";
    } catch (const qm::json::DecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("Invalid date: 2025-03-01"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(qm::json::encode(at(1740821412)), qm::json::Value("2025-03-01T09:30:12Z"));
}

} // namespace
