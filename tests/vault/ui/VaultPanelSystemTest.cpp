// End to end on a private Xvfb display with openbox: a request POSTed to the running broker
// appears in the Vault screen's panel within 2 seconds, is approved into another application's
// text field (qm-paste-target), and the queue file records the decision; the requester only
// ever hears the broker's fixed status.

#include "support/x11/PasteTarget.hpp"
#include "support/x11/XvfbDisplay.hpp"
#include "vault/BrokerClient.hpp"
#include "vault/VaultRequestBroker.hpp"
#include "vault/ui/AccessRequestList.hpp"
#include "vault/ui/AccessRequestPanel.hpp"
#include "vault/ui/VaultScreenFixture.hpp"

namespace qm::vault::testing {
namespace {

class VaultPanelSystemTest : public VaultScreenFixture {
protected:
    qm::testing::XvfbDisplay xvfb;
    qm::testing::ScopedVariable display{"DISPLAY", xvfb.name()};
    qm::testing::ScopedVariable platform{"QT_QPA_PLATFORM", "xcb"};
};

TEST_F(VaultPanelSystemTest, ABrokeredRequestIsApprovedIntoTheTargetWindowAndRecorded) {
    start([name = xvfb.name()] { return std::make_unique<desktop::DesktopSession>(name); });
    const std::string secret = "ghp_9f8e7d6c5b4a";
    vault->store().addItem(VaultItemKind::apiKey, "GitHub deploy token", "deploy-bot", "", secret,
                           "");
    VaultRequestBroker broker({0, queueFile()});
    broker.start();
    const auto port = broker.listeningPort();
    ASSERT_TRUE(port);

    // The user clicks into the editor's field, then switches to the Vault screen.
    qm::testing::PasteTarget editor(xvfb.name(), "deploy.yml - Editor", "qm-editor");
    desktop::DesktopSession user(xvfb.name());
    ASSERT_TRUE(user.activate(editor.window(), 3s));
    ASSERT_TRUE(waitUntil([&] { return autofill->targetProcessIdentifier() == editor.pid(); }));
    auto& view = openView();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible() && view.winId() != 0; }));
    ASSERT_TRUE(user.activate(static_cast<std::uint32_t>(view.window()->winId()), 3s));
    waitUntil([&] { return view.isActiveWindow(); }, 2s);

    const auto answer = postVaultRequest(
        *port, R"({"itemTitle":"github deploy token","reason":"CI needs it","requester":"codex"})");
    EXPECT_NE(answer.find("202 Accepted"), std::string::npos) << answer;
    EXPECT_EQ(answer.find(secret), std::string::npos);
    auto& panel = view.requestPanel();
    ASSERT_TRUE(waitUntil([&] { return panel.accessRequests().size() == 1; }, 2500ms));
    EXPECT_EQ(panel.accessRequests()[0].requester, "codex");
    ASSERT_TRUE(panel.model().selectedItem(0));
    EXPECT_EQ(panel.model().selectedItem(0)->title, "GitHub deploy token");
    EXPECT_EQ(panel.model().targetAppName(), QString("qm-editor"));

    // A second window shows the same request; while the fill is under way it decides nothing.
    auto& other = openView();
    ASSERT_TRUE(waitUntil([&] { return other.requestPanel().accessRequests().size() == 1; }));
    panel.approveFill(0);
    other.requestPanel().deny(0);
    other.requestPanel().approveCopy(0);
    EXPECT_EQ(VaultAccessRequest::loadAll(queueFile())[0].status,
              VaultAccessRequestStatus::pending);
    const auto decided = [&] {
        const auto list = VaultAccessRequest::loadAll(queueFile());
        return !list.empty() && list[0].status == VaultAccessRequestStatus::approvedFilled;
    };
    ASSERT_TRUE(waitUntil(decided, 5s));
    EXPECT_TRUE(VaultAccessRequest::loadAll(queueFile())[0].resolvedAt);
    std::optional<std::string> pasted;
    waitUntil(
        [&] {
            pasted = editor.nextPaste(5ms);
            return pasted.has_value();
        },
        5s);
    EXPECT_EQ(pasted, secret);
    EXPECT_EQ(vault->store().statusMessage(), "Filled GitHub deploy token into qm-editor");
    EXPECT_EQ(panel.accessRequests()[0].status, VaultAccessRequestStatus::approvedFilled);
    // The clipboard was empty before the fill and is empty again after it.
    EXPECT_TRUE(waitUntil([] { return QApplication::clipboard()->text().isEmpty(); }, 3s));
}

} // namespace
} // namespace qm::vault::testing
