#pragma once

// Dates as the screens show them, in the user's locale and time zone: the abbreviated date (the
// locale's long date with the weekday left out and the month name shortened, "Dec 26, 2026") and
// the shortened time (hours and minutes).

#include "platform/time/Time.hpp"

#include <QDateTime>
#include <QString>

namespace qm::look {

QDateTime localDateTime(time::Instant instant);
QDateTime localDateTime(time::LocalDate date);

QString abbreviatedDate(const QDateTime& when);
// The abbreviated date, ", " and the shortened time.
QString abbreviatedDateTime(const QDateTime& when);

} // namespace qm::look
