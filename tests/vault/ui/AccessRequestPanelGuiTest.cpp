// The access-request panel, offscreen, over a real queue file, keyring and clipboard.

#include "look/TextStyles.hpp"
#include "vault/autofill/ClipboardSecret.hpp"
#include "vault/ui/AccessRequestList.hpp"
#include "vault/ui/AccessRequestPanel.hpp"
#include "vault/ui/FittedListView.hpp"
#include "vault/ui/VaultItemList.hpp"
#include "vault/ui/VaultScreenFixture.hpp"

#include <QMouseEvent>

namespace qm::vault::testing {
namespace {

using Status = VaultAccessRequestStatus;

// Drives the panel of queued access requests and compares two things: the list the panel holds in
// memory and the queue file on disk. `queue` writes a pending request straight into that file and
// `inFile` reads it back, so a decision counts as recorded only once the file shows it. Requests
// queued before `openView` are in the panel from the start; those queued later arrive with a
// refresh. `start` has to come first in each test, before the store or a view is used.
class AccessRequestPanelTest : public VaultScreenFixture {
protected:
    // A request as the broker queues it.
    VaultAccessRequest queue(std::string title, std::string requester = "Codex",
                             std::string reason = "Needed by an AI coding assistant.") {
        // The random id tells apart requests with the same title; a new request is pending and has
        // no time of decision yet.
        const VaultAccessRequest request{
            Uuid::random(),  std::move(title),       std::move(requester), std::move(reason),
            Status::pending, time::LocalDate::now(), std::nullopt};
        VaultAccessRequest::modifyAll(
            [&](std::vector<VaultAccessRequest>& list) {
                // Inserting at the front keeps the file newest first, so the request queued last
                // is row 0 and earlier ones move down by one. The row numbers in the tests depend
                // on this.
                list.insert(list.begin(), request);
                return true;
            },
            queueFile());
        return request;
    }

    // Loads the file afresh on each call, so the answer never comes from what a panel remembers.
    std::optional<VaultAccessRequest> inFile(const Uuid& id) const {
        for (const auto& request : VaultAccessRequest::loadAll(queueFile())) {
            if (request.id == id) {
                return request;
            }
        }
        return std::nullopt;
    }
};

TEST_F(AccessRequestPanelTest, AManualRequestIsQueuedAsTypedAndTheFieldsEmpty) {
    start();
    auto& view = openView();
    auto& panel = view.requestPanel();
    EXPECT_FALSE(button(view, "Request")->isEnabled());
    field(view, "Secret name requested by Codex")->setText("  Stripe key  ");
    button(view, "Request")->click();
    // The first click emptied the field, so the same title is typed again. Two requests with equal
    // text must both be kept, under different ids.
    field(view, "Secret name requested by Codex")->setText("  Stripe key  ");
    button(view, "Request")->click();

    ASSERT_EQ(panel.accessRequests().size(), 2U);
    // The spaces around the title survive: what was typed is queued untrimmed.
    EXPECT_EQ(panel.accessRequests()[0].itemTitle, "  Stripe key  ");
    EXPECT_EQ(panel.accessRequests()[0].requester, "Manual / AI");
    EXPECT_EQ(panel.accessRequests()[0].reason, "");
    EXPECT_NE(panel.accessRequests()[0].id, panel.accessRequests()[1].id);
    // Comparing the whole lists also checks that the panel and the file keep the same order.
    EXPECT_EQ(VaultAccessRequest::loadAll(queueFile()), panel.accessRequests());
    EXPECT_EQ(field(view, "Secret name requested by Codex")->text(), "");
    EXPECT_EQ(field(view, "Reason")->text(), "");
}

TEST_F(AccessRequestPanelTest, CopyAndDenyAreRecordedOnceAndCopyHandsTheSecretToTheClipboard) {
    start();
    vault->store().addItem(VaultItemKind::apiKey, "Stripe live key", "", "", "sk_live_1", "");
    const auto copied = queue("stripe live key");
    const auto denied = queue("GitHub token");
    auto& view = openView();
    auto& panel = view.requestPanel();
    ASSERT_EQ(panel.accessRequests().size(), 2U);
    // Newest first: the GitHub request, which fits no item.
    EXPECT_EQ(panel.model().selectedItem(0), std::nullopt);
    ASSERT_TRUE(panel.model().selectedItem(1));
    EXPECT_EQ(panel.model().selectedItem(1)->title, "Stripe live key");

    panel.approveFill(0); // nothing to fill with: no item chosen or proposed
    EXPECT_EQ(inFile(denied.id)->status, Status::pending);

    // Row 1 asks for "stripe live key", which was matched to the item "Stripe live key" despite
    // the capital, so that item's secret is what gets copied.
    panel.approveCopy(1);
    EXPECT_EQ(inFile(copied.id)->status, Status::approvedCopied);
    EXPECT_TRUE(inFile(copied.id)->resolvedAt);
    EXPECT_TRUE(clipboardHoldsSecret(*QApplication::clipboard(), "sk_live_1"));
    EXPECT_EQ(vault->store().statusMessage(), "Copied Stripe live key");

    panel.deny(0);
    EXPECT_EQ(inFile(denied.id)->status, Status::denied);
    // The first decision's time is kept because a repeated deny would leave the status the same;
    // only a changed time would reveal that it was recorded again.
    const auto firstResolved = inFile(denied.id)->resolvedAt;
    // A second decision on a decided request changes nothing.
    panel.deny(0);
    panel.approveCopy(1);
    EXPECT_EQ(inFile(denied.id)->resolvedAt, firstResolved);
    EXPECT_EQ(inFile(copied.id)->status, Status::approvedCopied);
}

// A click as the user makes it, at `offset` from the top-right corner of the row's card.
void clickRow(QListView& list, int row, QPoint offset) {
    // `visualRect` answers in viewport coordinates, which is why the events go to the viewport and
    // the global position is mapped from it.
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    // An offset of {20, 20} means 20 pixels left of the right edge and 20 below the top, so the
    // point stays on a right-aligned button whatever the list's width.
    const QPoint at(rect.right() - offset.x(), rect.top() + offset.y());
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The left button causes both events, but on release it is no longer among the buttons
        // held down.
        QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &event);
    }
    // Lets work posted by the click run before the caller looks at the result.
    QCoreApplication::processEvents();
}

TEST_F(AccessRequestPanelTest, TheRowsButtonsActOnTheRowClicked) {
    start();
    vault->store().addItem(VaultItemKind::login, "Kept", "", "", "one", "");
    vault->store().addItem(VaultItemKind::login, "Deleted", "", "", "two", "");
    const auto older = queue("Older");
    const auto newer = queue("Newer");
    auto& view = openView();
    // The indexes below rely on the order found here: the requests' list first, the saved secrets'
    // list second.
    const auto lists = view.findChildren<FittedListView*>();
    ASSERT_EQ(lists.size(), 2);
    // Deny, the rightmost button of a request's card.
    clickRow(*lists[0], 1, {20, 20});
    EXPECT_EQ(inFile(older.id)->status, Status::denied);
    EXPECT_EQ(inFile(newer.id)->status, Status::pending);
    // Delete, the rightmost button of a saved secret's card, on its secret's line below the
    // padding and the title line.
    const int titleLine = QFontMetrics(look::textFont(look::TextStyle::headline)).height();
    // The title's height is measured because it depends on the font: with a line of 20 pixels the
    // click lands 50 below the card's top. Row 0 is "Deleted", the item added last.
    clickRow(*lists[1], 0, {20, 12 + titleLine + 8 + 10});
    ASSERT_EQ(vault->store().items().size(), 1U);
    EXPECT_EQ(vault->store().items()[0].title, "Kept");
}

TEST_F(AccessRequestPanelTest, TwoWindowsCannotDecideOneRequestTwice) {
    start();
    vault->store().addItem(VaultItemKind::login, "Mail", "", "", "hunter2", "");
    const auto request = queue("Mail");
    auto& first = openView();
    auto& second = openView();
    first.requestPanel().deny(0);
    // Set after the denial as a marker: any secret handed over from here on would replace it.
    QApplication::clipboard()->setText("untouched");

    // The second window still shows the request pending; its approval hands nothing over.
    ASSERT_EQ(second.requestPanel().accessRequests()[0].status, Status::pending);
    second.requestPanel().approveCopy(0);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
    EXPECT_EQ(inFile(request.id)->status, Status::denied);
    // The refused approval also brought this panel's own copy up to date, with no call to
    // `refresh`.
    EXPECT_EQ(second.requestPanel().accessRequests()[0].status, Status::denied);
    second.requestPanel().approveFill(0);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
}

TEST_F(AccessRequestPanelTest, WithoutSynthesizedInputAnApprovalStaysPendingAndTheAlertSaysWhy) {
    start();
    vault->store().addItem(VaultItemKind::login, "Mail", "", "", "hunter2", "");
    const auto request = queue("Mail");
    auto& view = openView();
    QApplication::clipboard()->setText("untouched");
    view.requestPanel().approveFill(0);
    // The request stays undecided when input cannot be synthesized, so the same row can be
    // approved again later.
    EXPECT_EQ(inFile(request.id)->status, Status::pending);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
    EXPECT_EQ(vault->store().statusMessage(), "Synthesized input not allowed");
    EXPECT_EQ(acceptAlert(view),
              "Allow Quillmere Companion to synthesize input: log in to an X11 session (the "
              "XTest extension), then retry Approve + Fill.");
}

TEST_F(AccessRequestPanelTest, AfterADecisionThatWasNotWrittenTheNextRefreshShowsTheFile) {
    start();
    const auto request = queue("Mail");
    auto& view = openView();
    auto& panel = view.requestPanel();
    // The queue cannot be locked (its lock file is a folder), so no change is written.
    const std::filesystem::path lock = queueFile().string() + ".lock";
    // Queueing may have left a regular file at this path, and `create_directory` would fail on it.
    // Removing a path that does not exist is no error.
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);

    panel.deny(0);
    ASSERT_EQ(panel.accessRequests().size(), 1U);
    // The panel shows the decision although the file never got it; the refresh below drops it in
    // favour of the file.
    EXPECT_EQ(panel.accessRequests()[0].status, Status::denied);
    EXPECT_EQ(inFile(request.id)->status, Status::pending);
    panel.refresh();
    ASSERT_EQ(panel.accessRequests().size(), 1U);
    EXPECT_EQ(panel.accessRequests()[0].status, Status::pending);

    field(view, "Secret name requested by Codex")->setText("Never queued");
    button(view, "Request")->click();
    // Two rows for now: "Mail" from the file and the new request, which exists only in memory
    // until the refresh discards it.
    EXPECT_EQ(panel.accessRequests().size(), 2U);
    panel.refresh();
    EXPECT_EQ(panel.accessRequests(), VaultAccessRequest::loadAll(queueFile()));
}

TEST_F(AccessRequestPanelTest, TheListFollowsTheFileAndAnUnchangedFileChangesNothing) {
    start();
    auto& view = openView();
    auto& panel = view.requestPanel();
    int resets = 0;
    // A model reset can cost a view its selection and scroll position, so the test counts resets
    // to see that an unchanged file causes none.
    QObject::connect(&panel.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    panel.refresh();
    EXPECT_EQ(resets, 0);

    // The reason carries direction-override characters; the comparison below shows they reach the
    // panel unaltered, as raw data.
    const auto added = queue("Queued while open", "codex-cli", "deploy\u202Egnirts\u202C now");
    // Within one tick of the 2-second refresh.
    ASSERT_TRUE(waitUntil([&] { return panel.accessRequests().size() == 1; }, 2500ms));
    EXPECT_EQ(panel.accessRequests()[0], added);
    EXPECT_EQ(panel.model().data(panel.model().index(0), Qt::DisplayRole).toString(),
              "Queued while open");
    // The count starts from here, since the arrival of the request may itself reset the model.
    const int afterAdd = resets;
    panel.refresh();
    panel.refresh();
    EXPECT_EQ(resets, afterAdd);

    // A missing queue file reads as an empty queue, so the panel drops its rows.
    std::filesystem::remove(queueFile());
    panel.refresh();
    EXPECT_TRUE(panel.accessRequests().empty());
}

} // namespace
} // namespace qm::vault::testing
