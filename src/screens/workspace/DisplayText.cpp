#include "screens/workspace/DisplayText.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <chrono>

namespace qm::screens {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

QString orFallback(const std::optional<std::string>& value, const QString& fallback) {
    return value ? qt(*value) : fallback;
}

namespace {

// The locale's long date pattern with the weekday left out and the month name abbreviated.
QString abbreviatedPattern() {
    QString pattern = QLocale().dateFormat(QLocale::LongFormat);
    pattern.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString abbreviatedDate(time::Instant instant) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    const QDate date = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime().date();
    static const QString pattern = abbreviatedPattern();
    return QLocale().toString(date, pattern);
}

} // namespace qm::screens
