/*
 * Turns both kinds of time into local date-times through milliseconds since 1970, then writes them
 * with patterns cut down from the default locale's own.
 */
#include "look/DateText.hpp"

#include <QLocale>
#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace qm::look {

QDateTime localDateTime(time::Instant instant) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
}

QDateTime localDateTime(time::LocalDate date) {
    // Adding the reference moves the count from 2001 to 1970; rounding keeps a floating-point
    // error from losing a millisecond.
    const auto milliseconds = static_cast<qint64>(
        std::llround((date.secondsSince2001 + time::referenceDateUnixSeconds) * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toLocalTime();
}

QString abbreviatedDate(const QDateTime& when) {
    const QLocale locale;
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The pattern "dddd, MMMM d, yyyy" loses "dddd, " here and ends as "MMM d, yyyy"; the single
    // "d" of the day does not match.
    pattern.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(when.date(), pattern.trimmed());
}

QString abbreviatedDateTime(const QDateTime& when) {
    const QLocale locale;
    // Hours and minutes: some locales' short time format still carries the seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    return abbreviatedDate(when) + QStringLiteral(", ") + locale.toString(when.time(), timeFormat);
}

} // namespace qm::look
