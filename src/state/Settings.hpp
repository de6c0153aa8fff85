#pragma once

// The application's few stored values: one INI file below the XDG config home, written through
// QSettings. Keys are stored as given ("Quillmere.serverAddress"); each write reaches the file
// at once. Belongs to the GUI thread.

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

namespace qm::app {

class Settings {
public:
    // The keys the application state keeps.
    static constexpr std::string_view serverAddressKey = "Quillmere.serverAddress";
    static constexpr std::string_view emailKey = "Quillmere.email";
    static constexpr std::string_view selectedRepositoryIDKey = "Quillmere.selectedRepositoryID";

    // The file at `filePath` (made when first written).
    explicit Settings(const QString& filePath);
    // "QuillmereCompanion/QuillmereCompanion.ini" below $XDG_CONFIG_HOME (else ~/.config).
    static QString defaultFilePath();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    QString filePath() const;

    // Absent when the key was never written; an empty text is present.
    std::optional<QString> text(std::string_view key) const;
    void setText(std::string_view key, const QString& value);

    // Absent when the key was never written or holds no Boolean.
    std::optional<bool> flag(std::string_view key) const;
    void setFlag(std::string_view key, bool value);

    void remove(std::string_view key);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace qm::app
