// The Vault screen, offscreen, over a real keyring, real files and a real clipboard.

#include "platform/files/Files.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "vault/autofill/ClipboardSecret.hpp"
#include "vault/ui/AccessRequestPanel.hpp"
#include "vault/ui/VaultAddForm.hpp"
#include "vault/ui/VaultItemList.hpp"
#include "vault/ui/VaultScreenFixture.hpp"

#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace qm::vault::testing {
namespace {

// Tests the Vault screen through its form, its item list and its alerts, and compares what it
// shows with the shared store, the clipboard and the vault file. A test calls start() to set up
// the vault and then openView() for each screen; all screens opened in a test show the one
// vault->store(), so a change made in one must appear in the others. Tests of a vault that cannot
// be opened write an unreadable file before start(), since the failure has to be met on loading.
// Accepting an alert returns its text and clears the store's error.
class VaultViewTest : public VaultScreenFixture {};

// Matches a label's whole text, so "1" does not match "10". isVisibleTo ignores whether the root
// itself is on screen but leaves out labels hidden inside it, such as a message for an empty list
// that no longer applies.
bool showsText(QWidget& root, const QString& text) {
    for (auto* label : root.findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisibleTo(&root)) {
            return true;
        }
    }
    return false;
}

// Sets the two fields the tests fill before pressing "Add to vault"; the other fields keep what
// they hold.
void fillForm(VaultView& view, const QString& title, const QString& secret) {
    field(view, "Name")->setText(title);
    secretField(view)->setText(secret);
}

TEST_F(VaultViewTest, AFirstShowingIsAnEmptyFormAndAnEmptyVault) {
    start();
    auto& view = openView();
    EXPECT_TRUE(showsText(view, "Vault"));
    EXPECT_TRUE(showsText(view, "Local vault ready"));
    EXPECT_TRUE(showsText(view, "No vault items yet."));
    EXPECT_TRUE(showsText(view, "0"));
    EXPECT_TRUE(showsText(view, "No pending secret requests."));
    EXPECT_EQ(view.addForm().kind(), VaultItemKind::login);
    // With an empty form there is nothing to add, show or copy, while Generate is available
    // because it supplies the secret itself.
    EXPECT_FALSE(button(view, "Add to vault")->isEnabled());
    EXPECT_FALSE(button(view, "Show")->isEnabled());
    EXPECT_FALSE(button(view, "Copy")->isEnabled());
    EXPECT_TRUE(button(view, "Generate")->isEnabled());
    EXPECT_EQ(secretField(view)->placeholderText(), "Password or secret");
    EXPECT_EQ(view.alert(), nullptr);
}

TEST_F(VaultViewTest, AddsGeneratesCopiesAndKeepsTheHiddenFieldsOfASecureNote) {
    start();
    auto& view = openView();
    // Typed as a Login, then hidden by switching to Secure Note. The text must come back on return
    // to Login, and it is later saved even though the field is hidden at that moment.
    field(view, "Username or account")->setText("ops@example.com");
    button(view, "API Key")->click();
    EXPECT_EQ(secretField(view)->placeholderText(), "API key");
    button(view, "Secure Note")->click();
    EXPECT_FALSE(field(view, "Username or account")->isVisibleTo(&view));
    EXPECT_FALSE(button(view, "Generate")->isEnabled());
    button(view, "Login")->click();
    EXPECT_EQ(field(view, "Username or account")->text(), "ops@example.com");

    button(view, "Generate")->click();
    const QString generated = secretField(view)->text();
    EXPECT_EQ(generated.size(), 24);
    // A generated secret is shown in clear, unlike a typed one, so the user can see what was made.
    // Saving masks the field again.
    EXPECT_EQ(secretField(view)->echoMode(), QLineEdit::Normal);
    button(view, "Generate")->click();
    // A second press must replace the first secret with a different one, not keep it.
    EXPECT_NE(secretField(view)->text(), generated);

    button(view, "Copy")->click();
    EXPECT_TRUE(showsText(view, "Copied generated secret"));
    EXPECT_TRUE(clipboardHoldsSecret(*QApplication::clipboard(), secretField(view)->text()));
    field(view, "Name")->setText("  Mail  ");
    button(view, "Copy")->click();
    // The status repeats the name as typed, so "Copied " is followed by two more spaces and two
    // trail at the end. Trimming happens on saving, where the title becomes "Mail".
    EXPECT_TRUE(showsText(view, "Copied   Mail  "));

    button(view, "Secure Note")->click();
    button(view, "Add to vault")->click();
    EXPECT_TRUE(showsText(view, "Saved locally"));
    ASSERT_EQ(vault->store().items().size(), 1U);
    const auto& saved = vault->store().items()[0];
    EXPECT_EQ(saved.kind, VaultItemKind::secureNote);
    EXPECT_EQ(saved.title, "Mail");
    EXPECT_EQ(saved.username, "ops@example.com");
    EXPECT_TRUE(showsText(view, "1"));
    // The form is empty again, masked again, and keeps its type.
    EXPECT_EQ(field(view, "Name")->text(), "");
    EXPECT_EQ(field(view, "Username or account")->text(), "");
    EXPECT_EQ(secretField(view)->text(), "");
    EXPECT_EQ(secretField(view)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(view.addForm().kind(), VaultItemKind::secureNote);
    EXPECT_EQ(view.itemsModel().rowCount(), 1);
}

TEST_F(VaultViewTest, SavedSecretsAreMaskedUntilRevealedAndDeletedAtOnce) {
    start();
    vault->store().addItem(VaultItemKind::login, "Older", "", "", "abc", "");
    vault->store().addItem(VaultItemKind::apiKey, "Newer", "", "", "sk-123456789", "note");
    auto& view = openView();
    auto& model = view.itemsModel();
    ASSERT_EQ(model.rowCount(), 2);
    // The item added last is listed first, so row 0 is "Newer" and row 1 is "Older".
    EXPECT_EQ(model.item(0).title, "Newer");
    EXPECT_FALSE(model.isRevealed(0));
    // The secret never leaves the model as display text.
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "Newer");

    view.toggleReveal(0);
    EXPECT_TRUE(model.isRevealed(0));
    EXPECT_FALSE(model.isRevealed(1));
    // Copying works on a row that is still masked and leaves it masked.
    view.copyItem(1);
    EXPECT_TRUE(showsText(view, "Copied Older"));
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    view.toggleReveal(0);
    EXPECT_FALSE(model.isRevealed(0));
    // Revealed once more so that row 0 is showing its secret when it is deleted. "Older" then
    // moves up into row 0 and must still be masked: the revealed state belongs to the item, not to
    // the position.
    view.toggleReveal(0);
    view.deleteItem(0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.item(0).title, "Older");
    EXPECT_FALSE(model.isRevealed(0));
    EXPECT_TRUE(showsText(view, "Saved locally"));
}

TEST_F(VaultViewTest, AVaultThatCannotBeOpenedAlertsAndAFailedAddKeepsTheForm) {
    // The folder is made by hand because the file has to exist before start() has set anything up.
    files::createFolders(vaultFile().parent_path());
    files::atomicWrite(vaultFile(), std::string(64, 'x'));
    start();
    auto& view = openView();
    EXPECT_TRUE(showsText(view, "Vault unavailable"));
    EXPECT_EQ(acceptAlert(view), "The local vault could not be opened.");
    // Accepting the alert clears the error, but the status line goes on saying that the vault is
    // unavailable.
    EXPECT_EQ(vault->store().errorMessage(), std::nullopt);
    EXPECT_TRUE(showsText(view, "Vault unavailable"));

    fillForm(view, "GitHub", "ghp_secret");
    // The form's notes field, found by type. Its text is checked after the failed save together
    // with the name and the secret.
    view.findChild<QPlainTextEdit*>()->setPlainText("kept");
    button(view, "Add to vault")->click();
    EXPECT_TRUE(showsText(view, "Save failed"));
    EXPECT_EQ(acceptAlert(view), "The local vault could not be saved.");
    // Not listed: the form still holds it, and the list shows what the vault holds.
    EXPECT_EQ(view.itemsModel().rowCount(), 0);
    EXPECT_EQ(field(view, "Name")->text(), "GitHub");
    EXPECT_EQ(secretField(view)->text(), "ghp_secret");
    EXPECT_EQ(view.findChild<QPlainTextEdit*>()->toPlainText(), "kept");
    // The failed add must not touch the file: writing over one that could not be read would
    // destroy whatever it holds.
    EXPECT_EQ(files::readFile(vaultFile()), std::string(64, 'x'));
}

TEST_F(VaultViewTest, AVaultThatCannotBeOpenedIsReadOnceForItsFirstScreenAndAgainForTheNext) {
    files::createFolders(vaultFile().parent_path());
    files::atomicWrite(vaultFile(), std::string(64, 'x'));
    // Each failed load ends with one such line.
    const auto loads = [](const std::string& output) {
        const std::string line = "[Vault] load outcome=failed cause=";
        int count = 0;
        // Each search resumes one character past the last match, so every occurrence is counted
        // once until find reports npos.
        for (auto at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) {
            ++count;
        }
        return count;
    };
    ::testing::internal::CaptureStdout();
    // The capture begins before start(), so a load made while the vault is set up would be counted
    // together with the one for the first screen. The total must be 1.
    start();
    openView();
    EXPECT_EQ(loads(::testing::internal::GetCapturedStdout()), 1);
    // A later screen tries again: the keyring may answer by now.
    ::testing::internal::CaptureStdout();
    // A fresh capture, so the count covers the second screen's load alone.
    openView();
    EXPECT_EQ(loads(::testing::internal::GetCapturedStdout()), 1);
}

TEST_F(VaultViewTest, AScreenDiscardedWithItsAlertOpenLeavesTheErrorAndTheOtherScreensAlone) {
    files::createFolders(vaultFile().parent_path());
    files::atomicWrite(vaultFile(), std::string(64, 'x'));
    start();
    auto& kept = openView();
    EXPECT_TRUE(showsText(kept, "Vault unavailable"));
    openView();
    // Both screens must have their own alert open before one of them is discarded, or the rest of
    // the test would prove nothing.
    ASSERT_NE(views.back()->alert(), nullptr);
    ASSERT_NE(kept.alert(), nullptr);
    // The section changes while the alert is open: the screen and its alert go, nothing of the
    // gone screen is touched, and the error stays for the screen still shown.
    views.pop_back();
    // Lets anything the discarded screen had posted run now, so a late effect on the error would
    // show in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(vault->store().errorMessage(), "The local vault could not be opened.");
    EXPECT_EQ(acceptAlert(kept), "The local vault could not be opened.");
    EXPECT_EQ(vault->store().errorMessage(), std::nullopt);
}

TEST_F(VaultViewTest, EveryWindowShowsTheOneVaultAndNoSaveDropsAnotherWindowsItem) {
    start();
    auto& first = openView();
    auto& second = openView();
    fillForm(first, "From the first window", "one");
    button(first, "Add to vault")->click();
    // The second window did nothing itself; it lists the item because both windows show the same
    // store.
    EXPECT_EQ(second.itemsModel().rowCount(), 1);
    fillForm(second, "From the second window", "two");
    button(second, "Add to vault")->click();
    // Both items must be there. Had each window saved a list of its own, the second save would
    // have dropped the first window's item.
    EXPECT_EQ(first.itemsModel().rowCount(), 2);

    // A Vault screen made later (the section shown again) reads the same items.
    views.clear();
    auto& again = openView();
    EXPECT_EQ(again.itemsModel().rowCount(), 2);
    // A separate SharedVault on the same file and keychain shares no memory with the first, so
    // this shows that both items were written and can be read back, newest first.
    SharedVault fresh(VaultKeychain::standard(), vaultFile(), *autofill,
                      *QApplication::clipboard());
    ASSERT_EQ(fresh.store().items().size(), 2U);
    EXPECT_EQ(fresh.store().items()[0].title, "From the second window");
    EXPECT_EQ(fresh.store().items()[1].title, "From the first window");
}

TEST_F(VaultViewTest, LongNamesNeverWidenTheScreenAtEitherWindowSize) {
    start();
    // A run of 120 letters without a space gives word wrapping no place to break, which makes it
    // the hardest text to keep within the width.
    const std::string longWord(120, 'w');
    const std::string longName = "Production database for the " + std::string(80, 'x') + " team";
    vault->store().addItem(VaultItemKind::login, longName, "deploy-" + longWord,
                           "https://" + longWord + ".example.com/" + longWord, longWord + longWord,
                           "note " + std::string(400, 'n'));
    vault->store().addItem(VaultItemKind::apiKey, longWord, "", "", "short", "");
    VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& list) {
            list.push_back({Uuid::random(), longWord + longWord, "Codex " + longWord, longName,
                            VaultAccessRequestStatus::pending, time::LocalDate::now(),
                            std::nullopt});
            return true;
        },
        queueFile());
    auto& view = openView();
    view.requestPanel().reload();
    view.toggleReveal(0);
    field(view, "Name")->setText(QString::fromStdString(longName));

    // The two window sizes, the screen either filling them or beside the sidebar.
    const std::vector<QSize> sizes = {
        {1180, 760}, {1280, 820}, {1180 - 230, 760}, {1280 - 230, 820}};
    for (const auto& size : sizes) {
        view.resize(size);
        // Lets the layout settle after the resize; the geometry read below would otherwise be that
        // of the previous size.
        QCoreApplication::processEvents();
        // A scroll range of 0 means the content is no wider than the viewport.
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << size.width();
        const int viewWidth = view.viewport()->width();
        for (auto* control : view.widget()->findChildren<QWidget*>()) {
            // Only controls the user can reach are measured; hidden ones and those that take no
            // focus are passed over.
            if (!control->isVisibleTo(&view) || control->focusPolicy() == Qt::NoFocus) {
                continue;
            }
            // Positions are mapped to the scrolled content widget, since each control's own
            // coordinates are relative to its direct parent and could not be compared with the
            // viewport's width.
            const QRect placed(control->mapTo(view.widget(), QPoint(0, 0)), control->size());
            EXPECT_LE(placed.right(), viewWidth)
                << control->metaObject()->className() << " at width " << size.width();
        }
    }
}

} // namespace
} // namespace qm::vault::testing
