/*
 * Stores capture drafts in an ini file and checks that a second settings object on the same file
 * loads an equal list. The other cases are a key never written, a malformed value and an empty
 * list.
 */
#include "voice/ui/VoiceCaptureDraftStore.hpp"

#include "state/Settings.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

namespace qm::voice {
namespace {

QString settingsFile(const testing::TempFolder& folder) {
    return QString::fromStdString((folder.path() / "QuillmereCompanion.ini").string());
}

TEST(VoiceCaptureDraftStore, DraftsRoundTripThroughTheSettingsFile) {
    const testing::TempFolder folder("qm-drafts");
    // Newlines, quotes, a backslash, a percent sign, a non-ASCII letter, a long fraction and a
    // negative exponent make a loss in escaping or number precision show as inequality.
    const std::vector<VoiceCaptureDraft> drafts{
        {vault::Uuid::random(),
         "Standup",
         "You:\nhello\n\nOther participants:\nhi",
         "Meeting transcript\n\nYou: hello.",
         "MEETING",
         {788918400.123456789}},
        {vault::Uuid::random(),
         "Dictated note",
         "caf\u00e9 = \"50%\"; a\\b",
         "Caf\u00e9.",
         "DICTATION",
         {-1.5e-7}},
    };
    {
        // This scope ends the writing object before the file is reopened.
        app::Settings settings(settingsFile(folder));
        EXPECT_TRUE(loadAllDrafts(settings).empty()) << "nothing stored yet";
        saveAllDrafts(settings, drafts);
    }
    const app::Settings reopened(settingsFile(folder));
    EXPECT_EQ(loadAllDrafts(reopened), drafts);
}

TEST(VoiceCaptureDraftStore, AnUnreadableValueLoadsAsNoDraftsAndAnEmptyListIsStoredAsSuch) {
    const testing::TempFolder folder("qm-drafts");
    app::Settings settings(settingsFile(folder));
    // Well-formed JSON, but the entry lacks the other fields.
    settings.setText(voiceCaptureDraftsKey, QStringLiteral("[{\"id\":\"x\"}]"));
    EXPECT_TRUE(loadAllDrafts(settings).empty());
    saveAllDrafts(settings, {});
    EXPECT_EQ(settings.text(voiceCaptureDraftsKey), QStringLiteral("[]"));
    EXPECT_TRUE(loadAllDrafts(settings).empty());
}

} // namespace
} // namespace qm::voice
