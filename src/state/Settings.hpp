#pragma once

// The application's few stored values: one INI file below the XDG config home, written through
// QSettings. Keys are stored as given ("Quillmere.serverAddress"); each write reaches the file
// at once. The file holds the e-mail address and the voice drafts, so it is the owner's alone:
// 0600 in a 0700 folder, also when it was made otherwise before. Belongs to the GUI thread.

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

    // The file at `filePath`. Its folder is made 0700 and the file 0600 (an empty one is made
    // when there is none), so QSettings, which keeps the mode of the file it replaces, never
    // writes it readable by others. A file or folder that cannot be made so is left to
    // QSettings, which then keeps the values in memory.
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
