#include "state/Settings.hpp"

#include "StateFixture.hpp"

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
    Settings reopened(path);
    EXPECT_EQ(reopened.text(Settings::serverAddressKey), QString());
    EXPECT_EQ(reopened.text(Settings::emailKey), QStringLiteral("me@example.com"));
    EXPECT_EQ(reopened.flag("QuillmereCompanion.autoWatchMeetings"), true);
    EXPECT_FALSE(reopened.flag("QuillmereCompanion.autoStartMeetings").has_value());
    EXPECT_EQ(reopened.text("QuillmereCompanion.voiceCaptureDrafts"),
              QStringLiteral("[{\"a\":1}]"));
    reopened.remove(Settings::emailKey);
    EXPECT_FALSE(reopened.text(Settings::emailKey).has_value());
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
