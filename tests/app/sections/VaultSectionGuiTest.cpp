// The Vault section of the real shell: each showing builds a new screen, and every window's
// screen shows the one application vault.

#include "app/shell/ShellFixture.hpp"
#include "support/keyring/PrivateKeyring.hpp"
#include "vault/ui/SharedVault.hpp"
#include "vault/ui/VaultItemList.hpp"
#include "vault/ui/VaultView.hpp"

#include <QPointer>

namespace qm::testing {
namespace {

using shell::WorkspaceSection;

class VaultSectionTest : public ::testing::Test {
protected:
    VaultSectionTest() { guiApplication("offscreen"); }

    vault::VaultView* showVault(shell::MainWindow& window) {
        auto* workspace = window.rootView().workspaceView();
        workspace->setSection(WorkspaceSection::vault);
        return qobject_cast<vault::VaultView*>(workspace->screen());
    }

    PrivateKeyring keyring;
    ShellFixture fixture;
};

TEST_F(VaultSectionTest, EveryWindowsVaultSectionShowsTheOneVault) {
    auto& first = fixture.openWindow();
    auto& second = fixture.openWindow();
    ASSERT_TRUE(fixture.signIn(first));
    ASSERT_TRUE(processEventsUntil([&] { return second.rootView().workspaceView() != nullptr; }));

    QPointer<vault::VaultView> firstVault = showVault(first);
    vault::VaultView* secondVault = showVault(second);
    ASSERT_TRUE(firstVault);
    ASSERT_NE(secondVault, nullptr);

    vault::SharedVault::instance().store().addItem(vault::VaultItemKind::login, "Shared", "", "",
                                                   "pw", "");
    EXPECT_EQ(firstVault->itemsModel().rowCount(), 1);
    EXPECT_EQ(secondVault->itemsModel().rowCount(), 1);

    // Another section discards the screen; showing the Vault again builds a new one.
    first.rootView().workspaceView()->setSection(WorkspaceSection::overview);
    EXPECT_TRUE(processEventsUntil([&] { return firstVault.isNull(); }));
    auto* again = showVault(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->itemsModel().rowCount(), 1);
    EXPECT_EQ(again->itemsModel().item(0).title, "Shared");
}

} // namespace
} // namespace qm::testing
