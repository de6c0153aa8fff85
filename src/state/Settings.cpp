#include "state/Settings.hpp"

#include <QDir>
#include <QStandardPaths>

namespace qm::app {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

Settings::Settings(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

QString Settings::defaultFilePath() {
    // GenericConfigLocation is $XDG_CONFIG_HOME, else ~/.config.
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).filePath(QStringLiteral("QuillmereCompanion/QuillmereCompanion.ini"));
}

QString Settings::filePath() const {
    return settings_->fileName();
}

std::optional<QString> Settings::text(std::string_view key) const {
    const QVariant value = settings_->value(keyText(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

void Settings::setText(std::string_view key, const QString& value) {
    settings_->setValue(keyText(key), value);
    settings_->sync();
}

std::optional<bool> Settings::flag(std::string_view key) const {
    const QVariant value = settings_->value(keyText(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

void Settings::setFlag(std::string_view key, bool value) {
    settings_->setValue(keyText(key), value);
    settings_->sync();
}

void Settings::remove(std::string_view key) {
    settings_->remove(keyText(key));
    settings_->sync();
}

} // namespace qm::app
