#include "screens/workspace/DisplayText.hpp"

#include "look/DateText.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <chrono>

namespace qm::screens {

// trimmed() strips whitespace at both ends, so "  \n" is blank while " a " is not.
bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

QString orFallback(const std::optional<std::string>& value, const QString& fallback) {
    return value ? qt(*value) : fallback;
}

QString abbreviatedDate(time::Instant instant) {
    return look::abbreviatedDate(look::localDateTime(instant));
}

} // namespace qm::screens
