// The vault road of the whole application on a private X11 desktop with a private keyring: a
// local assistant asks the running broker over HTTP for a secret, the request appears in the
// Vault screen, and its approval pastes exactly the secret into the helper window the user was
// in; the requester only hears the status. Quitting and starting again keeps the vault and the
// queue.

#include "CompanionFixture.hpp"
#include "platform/desktop/Desktop.hpp"
#include "support/x11/PasteTarget.hpp"
#include "vault/BrokerClient.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "vault/autofill/AutofillService.hpp"
#include "vault/ui/AccessRequestList.hpp"
#include "vault/ui/AccessRequestPanel.hpp"
#include "vault/ui/SharedVault.hpp"
#include "vault/ui/VaultScreenFixture.hpp"
#include "vault/ui/VaultView.hpp"

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

// A reader of the vault file that hands nothing anywhere.
class NoHandoff final : public vault::SecretHandoff {
public:
    void copySecret(const std::string&) override {}
    void fill(const std::string&, std::function<void(vault::AutofillResult)>) override {}
};

class VaultRoadSystemTest : public CompanionFixture {
protected:
    VaultRoadSystemTest()
        : CompanionFixture(Peers{.desktop = true, .keyring = true}) {}

    vault::VaultView& vaultScreen() { return show<vault::VaultView>(WorkspaceSection::vault); }
};

TEST_F(VaultRoadSystemTest, ARequestIsApprovedIntoTheHelperWindowAndEverythingSurvivesARestart) {
    ASSERT_TRUE(PasteTarget::available());
    start();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(broker->listeningPort());

    // The user adds the secret on the Vault screen's form.
    const std::string secret = "ghp_9f8e7d6c5b4a";
    {
        auto& form = vaultScreen();
        vault::testing::button(form, "API Key")->click();
        vault::testing::field(form, "Name")->setText("GitHub deploy token");
        vault::testing::secretField(form)->setText(QString::fromStdString(secret));
        vault::testing::button(form, "Add to vault")->click();
    }
    auto& store = vault::SharedVault::instance().store();
    ASSERT_TRUE(processEventsUntil([&] { return store.items().size() == 1; }));
    EXPECT_EQ(store.items()[0].kind, vault::VaultItemKind::apiKey);

    // They were in the editor's field, then came to the application.
    PasteTarget editor(xvfb->name(), "deploy.yml - Editor", "qm-editor");
    desktop::DesktopSession user(xvfb->name());
    ASSERT_TRUE(user.activate(editor.window(), 3s));
    ASSERT_TRUE(processEventsUntil([&] {
        return vault::AutofillService::shared().targetProcessIdentifier() == editor.pid();
    }));
    ASSERT_TRUE(processEventsUntil([&] { return window().isVisible() && window().winId() != 0; }));
    ASSERT_TRUE(user.activate(static_cast<std::uint32_t>(window().winId()), 3s));
    processEventsUntil([&] { return window().isActiveWindow(); }, 2s);

    auto& screen = vaultScreen();
    const auto answer = vault::testing::postVaultRequest(
        *broker->listeningPort(),
        R"({"itemTitle":"github deploy token","reason":"CI needs it","requester":"codex"})");
    EXPECT_NE(answer.find("202 Accepted"), std::string::npos) << answer;
    EXPECT_EQ(answer.find(secret), std::string::npos);
    auto& panel = screen.requestPanel();
    ASSERT_TRUE(processEventsUntil([&] { return panel.accessRequests().size() == 1; }, 3s));
    EXPECT_EQ(panel.accessRequests()[0].requester, "codex");
    EXPECT_EQ(panel.model().targetAppName(), QStringLiteral("qm-editor"));

    panel.approveFill(0);
    std::optional<std::string> pasted;
    processEventsUntil(
        [&] {
            pasted = editor.nextPaste(5ms);
            return pasted.has_value();
        },
        5s);
    EXPECT_EQ(pasted, secret);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto list = vault::VaultAccessRequest::loadAll(queueFile());
        return !list.empty() && list[0].status == vault::VaultAccessRequestStatus::approvedFilled;
    }));
    const auto decided = vault::VaultAccessRequest::loadAll(queueFile());

    // Quit and start again on the same folders.
    restart();
    ASSERT_TRUE(signIn());
    auto& again = vaultScreen();
    EXPECT_EQ(vault::VaultAccessRequest::loadAll(queueFile()), decided);
    ASSERT_TRUE(
        processEventsUntil([&] { return again.requestPanel().accessRequests() == decided; }));
    NoHandoff handoff;
    const vault::VaultStore reopened(vault::VaultKeychain::standard(), appData() / "vault.dat",
                                     handoff);
    ASSERT_EQ(reopened.items().size(), 1u);
    EXPECT_EQ(reopened.items()[0].title, "GitHub deploy token");
    EXPECT_EQ(reopened.items()[0].secret, secret);
}

} // namespace
} // namespace qm::testing
