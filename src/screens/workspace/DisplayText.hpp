#pragma once

// Small text rules the workspace screens share: converting between the records' UTF-8 strings
// and Qt text, the blank test of required fields, upper-snake values for display and dates in
// the abbreviated style.

#include "platform/time/Time.hpp"

#include <QString>

#include <optional>
#include <string>

namespace qm::screens {

inline QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string utf8(const QString& text) {
    return text.toStdString();
}

// Empty after trimming whitespace and newlines (a field's text; records use app::isBlank).
bool isBlank(const QString& text);

// The present value, else `fallback`; a present empty text stays empty.
QString orFallback(const std::optional<std::string>& value, const QString& fallback);

// The date in the user's locale and time zone, month abbreviated, without time ("Dec 26, 2026").
QString abbreviatedDate(time::Instant instant);

} // namespace qm::screens
