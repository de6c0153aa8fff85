/*
 * Checks that settings written through one object come back from the file through another, that
 * the file and its folder stay private to their owner, and where the default file lies. Each test
 * works in its own temporary folder. Values are optional, so a missing key and a stored empty text
 * must stay distinguishable.
 */
#include "state/Settings.hpp"

#include "StateFixture.hpp"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qm::testing {
namespace {

using app::Settings;

TEST(Settings, TextsAndFlagsSurviveAReopen) {
    application();
    const TempFolder folder("qm-settings");
    const auto path = QString::fromStdString((folder.path() / "a" / "settings.ini").string());
    {
        Settings settings(path);
        EXPECT_FALSE(settings.text(Settings::serverAddressKey).has_value());
        settings.setText(Settings::serverAddressKey, "");
        settings.setText(Settings::emailKey, "me@example.com");
        settings.setFlag("QuillmereCompanion.autoWatchMeetings", true);
        settings.setText("QuillmereCompanion.voiceCaptureDrafts", "[{\"a\":1}]");
    }
    // The first object is gone by now, so what is read here has to come from the file.
    Settings reopened(path);
    // In Qt a null QString equals an empty one, so this asks for a key that is present and empty;
    // a missing key would give nullopt and fail.
    EXPECT_EQ(reopened.text(Settings::serverAddressKey), QString());
    EXPECT_EQ(reopened.text(Settings::emailKey), QStringLiteral("me@example.com"));
    EXPECT_EQ(reopened.flag("QuillmereCompanion.autoWatchMeetings"), true);
    EXPECT_FALSE(reopened.flag("QuillmereCompanion.autoStartMeetings").has_value());
    EXPECT_EQ(reopened.text("QuillmereCompanion.voiceCaptureDrafts"),
              QStringLiteral("[{\"a\":1}]"));
    reopened.remove(Settings::emailKey);
    EXPECT_FALSE(reopened.text(Settings::emailKey).has_value());
}

// The file holds the e-mail and the voice drafts: the owner's alone whatever the umask, and an
// older file and folder made readable by others are tightened when the settings are opened.
TEST(Settings, TheFileIsOwnerOnlyInAnOwnerOnlyFolder) {
    application();
    const TempFolder folder("qm-settings");
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // The mask drops the file type bits and keeps the permissions, with setuid, setgid and
        // sticky.
        return info.st_mode & 07777;
    };
    // Under 022 a new folder would get 0755 and a new file 0644, so the strict modes below cannot
    // come from the umask.
    const auto previous = ::umask(022);
    const auto fresh = folder.path() / "fresh" / "QuillmereCompanion.ini";
    const auto older = folder.path() / "older" / "QuillmereCompanion.ini";
    std::filesystem::create_directories(older.parent_path());
    std::ofstream(older) << "[General]\nQuillmere.email=me@example.com\n";
    ::chmod(older.parent_path().c_str(), 0755);
    ::chmod(older.c_str(), 0644);
    for (const auto& path : {fresh, older}) {
        SCOPED_TRACE(path.string());
        Settings settings(QString::fromStdString(path.string()));
        // Checked before any write: opening alone must create or tighten both.
        EXPECT_EQ(modeOf(path.parent_path()), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        settings.setText(Settings::emailKey, "you@example.com");
        settings.setText("QuillmereCompanion.voiceCaptureDrafts", "[]");
        // Saving must not bring back a wider mode.
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(settings.text(Settings::emailKey), QStringLiteral("you@example.com"));
    }
    ::umask(previous);
    EXPECT_EQ(Settings(QString::fromStdString(older.string())).text(Settings::emailKey),
              QStringLiteral("you@example.com"));
}

TEST(Settings, TheDefaultFileIsBelowTheConfigHome) {
    application();
    const TempFolder folder("qm-settings");
    const ScopedVariable configHome("XDG_CONFIG_HOME", folder.path().string());
    EXPECT_EQ(Settings::defaultFilePath().toStdString(),
              (folder.path() / "QuillmereCompanion" / "QuillmereCompanion.ini").string());
}

} // namespace
} // namespace qm::testing
