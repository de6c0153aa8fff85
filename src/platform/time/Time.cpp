/*
 * Converts between ISO-8601 text and clock instants. Parsing runs a forward-only cursor over the
 * text, collecting fields first and checking calendar and clock ranges only once the whole text
 * has matched. The result is then built in whole seconds, checked against the clock's range, and
 * only after that given its fraction. Formatting goes the other way by rounding down to seconds
 * and days, and drops the fraction, so a parsed instant with one does not survive a round trip.
 */
#include "platform/time/Time.hpp"

#include <array>
#include <cstdio>

namespace qm::time {
namespace {

// A strict cursor over the text: every field has a fixed number of digits.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }

    bool digits(std::size_t count, int& value) {
        // The position never passes the end, so this subtraction cannot wrap. On failure neither
        // the position nor `value` changes.
        if (text_.size() - position_ < count) {
            return false;
        }
        int result = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[position_ + i];
            if (c < '0' || c > '9') {
                return false;
            }
            result = result * 10 + (c - '0');
        }
        position_ += count;
        value = result;
        return true;
    }

    // One of the given characters; returns it, or '\0' when none matches.
    char oneOf(std::string_view choices) {
        if (atEnd() || choices.find(text_[position_]) == std::string_view::npos) {
            return '\0';
        }
        return text_[position_++];
    }

    // The view points at the parameter itself, which lives long enough for this call.
    bool literal(char c) { return oneOf(std::string_view(&c, 1)) != '\0'; }

    // One or more digits as nanoseconds; digits beyond the ninth add no precision.
    bool fraction(std::int64_t& nanoseconds) {
        std::int64_t result = 0;
        std::size_t count = 0;
        while (!atEnd() && text_[position_] >= '0' && text_[position_] <= '9') {
            if (count < 9) {
                result = result * 10 + (text_[position_] - '0');
            }
            ++count;
            ++position_;
        }
        if (count == 0) {
            return false;
        }
        // Scales short fractions up to nanoseconds: ".345" reads as 345 with three digits, and six
        // multiplications make it 345000000. With nine or more digits the loop does not run.
        for (std::size_t i = count; i < 9; ++i) {
            result *= 10;
        }
        nanoseconds = result;
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

} // namespace

// The internet date-time form: YYYY-MM-DD "T" hh:mm:ss [.fraction] ("Z" | ("+"|"-") hh:mm).
// The letters T and Z may also be written in lower case, as that form allows.
std::optional<Instant> parseISO8601(std::string_view text) {
    Reader reader(text);
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!reader.digits(4, year) || !reader.literal('-') || !reader.digits(2, month) ||
        !reader.literal('-') || !reader.digits(2, day) || reader.oneOf("Tt") == '\0' ||
        !reader.digits(2, hour) || !reader.literal(':') || !reader.digits(2, minute) ||
        !reader.literal(':') || !reader.digits(2, second)) {
        return std::nullopt;
    }
    std::int64_t nanoseconds = 0;
    // The fraction is optional, but a point must be followed by at least one digit. Without a
    // point the reader does not move and the nanoseconds stay 0.
    if (reader.literal('.') && !reader.fraction(nanoseconds)) {
        return std::nullopt;
    }
    int offsetMinutes = 0;
    const char zone = reader.oneOf("Zz+-");
    if (zone == '\0') {
        return std::nullopt;
    }
    if (zone == '+' || zone == '-') {
        int offsetHour = 0;
        int offsetMinute = 0;
        if (!reader.digits(2, offsetHour) || !reader.literal(':') ||
            !reader.digits(2, offsetMinute) || offsetHour > 23 || offsetMinute > 59) {
            return std::nullopt;
        }
        // Signed minutes east of UTC: "+02:00" gives 120 and "-05:30" gives -330.
        offsetMinutes = (offsetHour * 60 + offsetMinute) * (zone == '-' ? -1 : 1);
    }
    // Trailing characters, even a space, make the whole text invalid.
    if (!reader.atEnd()) {
        return std::nullopt;
    }

    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // The reader checks only digit counts, so values such as month 13 or February 30 are refused
    // here. A second of 60 is refused as well, so leap seconds do not parse.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // Whole seconds first: the clock's nanosecond count covers only the years 1677 to 2262,
    // and a moment outside that range must fail rather than wrap around.
    const std::chrono::sys_seconds utc =
        std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
        std::chrono::seconds(second) - std::chrono::minutes(offsetMinutes);
    const auto earliest = std::chrono::ceil<std::chrono::seconds>(Instant::min());
    // One second is held back at the top so that adding a fraction of up to 0.999999999 s below
    // cannot overflow the clock's count.
    const auto latest =
        std::chrono::floor<std::chrono::seconds>(Instant::max()) - std::chrono::seconds(1);
    if (utc < earliest || utc > latest) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<Instant::duration>(utc) +
           std::chrono::duration_cast<Instant::duration>(std::chrono::nanoseconds(nanoseconds));
}

std::string formatISO8601(Instant instant) {
    // Rounding down, not toward zero, keeps moments before 1970 right: half a second before the
    // epoch becomes -1 s, which is day -1 plus 86399 s, printed as 1969-12-31T23:59:59Z. It also
    // keeps the time of day from being negative.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const auto days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date(days);
    const std::chrono::hh_mm_ss time(seconds - days);
    // A four-digit year needs 20 characters plus the terminating zero, and snprintf cannot write
    // past the given size.
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer.data();
}

} // namespace qm::time
