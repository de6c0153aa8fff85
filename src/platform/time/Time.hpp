#pragma once

// Dates as the system reads and writes them: ISO-8601 text on the wire, and seconds since
// 2001-01-01 00:00:00 UTC as a JSON number in local files.

#include "platform/json/Json.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qm::time {

// A moment read from or sent to the server.
using Instant = std::chrono::system_clock::time_point;

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

// Reads an internet date-time: first with fractional seconds ("2025-03-01T09:30:12.345Z"), then
// without ("2025-03-01T09:30:12Z"), each with "Z" or a numeric offset ("+02:00"). Anything else,
// a date without a time of day included, reads as absent.
std::optional<Instant> parseISO8601(std::string_view text);

// UTC, without fractional seconds: "2025-03-01T09:30:12Z".
std::string formatISO8601(Instant instant);

// A date of a local file: kept as the exact double that was read, so a round trip never
// changes the last bit.
struct LocalDate {
    double secondsSince2001 = 0;

    bool operator==(const LocalDate&) const = default;
    auto operator<=>(const LocalDate&) const = default;

    static LocalDate now() {
        const auto since =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
        return {since.count() - referenceDateUnixSeconds};
    }
};

} // namespace qm::time

namespace qm::json {

// Server dates: a JSON string read by the ISO-8601 rule; "Invalid date: " + text otherwise.
template <>
struct Codec<time::Instant> {
    static time::Instant read(const Value& value, const std::string& path) {
        const auto text = Codec<std::string>::read(value, path);
        if (const auto instant = time::parseISO8601(text)) {
            return *instant;
        }
        throw DecodeError(path, "Invalid date: " + text);
    }
    static Value write(time::Instant instant) { return time::formatISO8601(instant); }
};

// Local dates: a JSON number, never text.
template <>
struct Codec<time::LocalDate> {
    static time::LocalDate read(const Value& value, const std::string& path) {
        return {Codec<double>::read(value, path)};
    }
    static Value write(time::LocalDate date) { return Codec<double>::write(date.secondsSince2001); }
};

} // namespace qm::json
