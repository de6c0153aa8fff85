// The stored settings as the application reads them at start: a settings file edited by hand
// or by another program, with values of other types, bytes that are not UTF-8 and lines that
// are not settings, still starts the application on the sign-in screen, reads what it can and
// lets the user sign in. (The settings reader is QSettings, so no fuzz target covers it.)

#include "CompanionFixture.hpp"
#include "voice/VoiceCaptureDraft.hpp"
#include "voice/ui/VoiceMeetingController.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

#include <QCheckBox>
#include <QListWidget>
#include <QSettings>

#include <fstream>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

class StoredSettingsSystemTest : public CompanionFixture {
protected:
    template <class Value>
    void store(std::string_view key, const Value& value) {
        QSettings settings(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
        settings.setValue(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), value);
    }
};

TEST_F(StoredSettingsSystemTest, ValuesOfOtherTypesAndBrokenTextStillStartTheApplication) {
    using app::Settings;
    const auto draftsKey = voice::voiceCaptureDraftsKey;
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const std::vector<Case> cases{
        {"lists and maps",
         [&] {
             store(Settings::serverAddressKey, QStringList{"http://a", "http://b"});
             store(Settings::emailKey, QVariantMap{{"x", 1}});
             store(Settings::selectedRepositoryIDKey, QStringList{"qm_1", "qm_2"});
             store(draftsKey, QVariantMap{{"title", "x"}});
             store(voice::autoWatchMeetingsKey, QStringList{"true"});
         }},
        {"bytes",
         [&] {
             store(Settings::serverAddressKey, QByteArray("\xff\xfe\x00http", 8));
             store(draftsKey, QByteArray("[{\"title\":\"\xff\"", 13));
             store(voice::autoStartMeetingsKey, 7);
         }},
        {"long and odd text",
         [&] {
             store(Settings::serverAddressKey, QString(200000, QLatin1Char('h')));
             store(Settings::selectedRepositoryIDKey, QString(100000, QChar(0x1F600)));
             store(draftsKey, QStringLiteral("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["));
         }},
        {"a file that is not INI",
         [&] {
             std::filesystem::create_directories(settingsFile().parent_path());
             std::ofstream(settingsFile(), std::ios::binary | std::ios::app)
                 << "\n[General\n=\n\x01\x02=\x03\n@Variant(\\0\\0\\0\\x7f\\0)=1\n"
                 << "Quillmere.serverAddress=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xfQByteArray)\n";
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::filesystem::remove(settingsFile());
        entry.write();
        start();
        ASSERT_NE(window().rootView().loginView(), nullptr);
        ASSERT_TRUE(signIn());
        auto& voiceScreen = show<voice::VoiceMeetingView>(WorkspaceSection::voiceMeetings);
        EXPECT_EQ(child<QListWidget>(voiceScreen, "draftsList").count(), 0);
        EXPECT_TRUE(state().repositoryConnections().empty());
        EXPECT_FALSE(state().selectedRepositoryID().has_value());
        // What the user typed is stored over what was there and read back at the next start.
        quit();
        start();
        ASSERT_NE(window().rootView().loginView(), nullptr);
        EXPECT_EQ(window().rootView().loginView()->serverField().text().toStdString(),
                  server.baseURL());
        quit();
    }
}

} // namespace
} // namespace qm::testing
