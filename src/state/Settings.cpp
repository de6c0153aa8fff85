/*
 * Keeps text and Boolean values in an INI file through QSettings. The folder and file permissions
 * are set before QSettings opens the path, and each change is followed by a sync.
 */
#include "state/Settings.hpp"

#include "platform/files/Files.hpp"
#include "platform/files/UniqueDescriptor.hpp"

#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::app {

namespace {

QString keyText(std::string_view key) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// The folder 0700 and the file 0600, before QSettings reads or writes them. Links are not
// followed to tighten something that is not ours.
void makePrivate(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    try {
        files::createFolders(folder);
    } catch (const files::FileError&) {
        return;
    }
    // lstat describes a link itself, so a linked folder fails the directory test and keeps its
    // mode. The mask 07777 takes in the set-ID and sticky bits, so 02700 also counts as different
    // from 0700.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700) {
        ::chmod(folder.c_str(), 0700);
    }
    // The mode given here applies only to a file that this call creates; an existing one is
    // tightened below.
    const files::UniqueDescriptor fd(
        ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Works on the open descriptor, so the file examined is the one changed even if the path is
    // replaced meanwhile.
    if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & 07777) != 0600) {
        ::fchmod(fd.get(), 0600);
    }
}

std::unique_ptr<QSettings> openPrivate(const QString& filePath) {
    makePrivate(filePath.toStdString());
    return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

} // namespace

Settings::Settings(const QString& filePath)
    : settings_(openPrivate(filePath)) {}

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
    // A value set in this session may still be a Boolean, while one read from the file is text;
    // toString gives "true" or "false" for both. Anything else, such as "1", counts as absent.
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
