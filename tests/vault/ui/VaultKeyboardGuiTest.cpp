// The Vault screen from the keyboard and for a screen reader, offscreen: every action reached
// with Tab and pressed with Space or Enter, no mouse event at all; every control named; row
// texts legible.

#include "look/Palette.hpp"
#include "vault/autofill/ClipboardSecret.hpp"
#include "vault/ui/AccessRequestList.hpp"
#include "vault/ui/AccessRequestPanel.hpp"
#include "vault/ui/FittedListView.hpp"
#include "vault/ui/RowColours.hpp"
#include "vault/ui/VaultItemList.hpp"
#include "vault/ui/VaultScreenFixture.hpp"

#include <QAccessible>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <functional>

namespace qm::vault::testing {
namespace {

using Status = VaultAccessRequestStatus;

// Drives the Vault screen through key events and accessibility calls and checks the results in the
// widgets, the vault's store, the queue file, the clipboard and rendered pixels. A test calls
// start() first, then opens a view; the static helpers act on whatever widget the application has
// focused, so tests that press keys open the view with openFocusedView(). A FittedListView is one
// widget to Qt's focus, while the buttons in its rows are drawn, so the helpers find the focused
// row control through the list's accessible interface. Two lists are in play, requests and saved
// items, and row controls are told apart by names such as "Copy, GitHub".
class VaultKeyboardTest : public VaultScreenFixture {
protected:
    // Waits until the window is active, because QApplication::focusWidget() is null while no
    // window of the application has the focus, and the key helpers would have no target.
    VaultView& openFocusedView() {
        auto& view = openView();
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
        return view;
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // An open menu takes the key before the focused widget. QTest::keyClick hands the event
        // straight to the widget it is given, so the popup has to be chosen here.
        QWidget* target = QApplication::activePopupWidget() != nullptr
                              ? QApplication::activePopupWidget()
                              : focused();
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // line.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        // Runs the events the key has posted. Tests use waitUntil on top of this where the result
        // may come later.
        QCoreApplication::processEvents();
    }

    // Presses Tab until `reached` holds; false after a whole round of the screen.
    template <class Predicate>
    static bool tabUntil(Predicate reached) {
        // The focus is tested before each press, so a target that already has it costs no key. The
        // limit of 80 presses ends the search when Tab never arrives there.
        for (int presses = 0; presses < 80; ++presses) {
            if (focused() != nullptr && reached()) {
                return true;
            }
            press(Qt::Key_Tab);
        }
        return false;
    }

    // With no focus, or with a focus of another type, qobject_cast gives null and the answer is
    // false rather than a crash. focusIsButton works the same way.
    static bool focusIsField(const QString& placeholder) {
        const auto* edit = qobject_cast<const QLineEdit*>(focused());
        return edit != nullptr && edit->placeholderText() == placeholder;
    }
    static bool focusIsButton(const QString& text) {
        const auto* pushed = qobject_cast<const QAbstractButton*>(focused());
        return pushed != nullptr && pushed->text() == text;
    }
    // What a screen reader reads of the focus: for a list, its focused control.
    static QAccessibleInterface* focusedAccessible() {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focused());
        // The list widget itself keeps Qt's focus while Tab moves between its drawn controls, so
        // the control has to be asked for as the list's focus child. The result is null if the
        // list has none.
        if (accessible != nullptr && qobject_cast<const FittedListView*>(focused()) != nullptr) {
            return accessible->focusChild();
        }
        return accessible;
    }
    // Gives an empty string when nothing accessible has the focus, so a comparison with an
    // expected text fails instead of dereferencing null.
    static QString focusedText(QAccessible::Text which) {
        QAccessibleInterface* accessible = focusedAccessible();
        return accessible != nullptr ? accessible->text(which) : QString();
    }
    // A control drawn in a row, by its accessible name.
    static bool focusIsRowControl(const QString& name) {
        // The cast comes first so that an ordinary widget elsewhere on the screen with the same
        // accessible name does not count as a row control.
        return qobject_cast<const FittedListView*>(focused()) != nullptr &&
               focusedText(QAccessible::Name) == name;
    }

    // A pending request from Codex for `title`, queued last (or first).
    void queueRequest(const std::string& title, bool first = false) const {
        // The request goes into the queue file, not into a view. Tests that need it listed at a
        // known moment call reload() or refresh() on the panel afterwards.
        VaultAccessRequest::modifyAll(
            [&](std::vector<VaultAccessRequest>& list) {
                list.insert(first ? list.begin() : list.end(),
                            {Uuid::random(), title, "Codex", "", Status::pending,
                             time::LocalDate::now(), std::nullopt});
                return true;
            },
            queueFile());
    }

    // Reads the file anew on each call, so polling this inside waitUntil sees a decision as soon
    // as it is written.
    std::vector<VaultAccessRequest> queued() const {
        return VaultAccessRequest::loadAll(queueFile());
    }
};

TEST_F(VaultKeyboardTest, AddRequestApproveRevealAndCopyWithTheKeyboardAlone) {
    start();
    auto& view = openFocusedView();

    // Add: the name, the secret, then "Add to vault" with Space.
    ASSERT_TRUE(tabUntil([] { return focusIsField("Name"); }));
    QTest::keyClicks(focused(), "GitHub");
    ASSERT_TRUE(tabUntil([] { return focusIsField("Password or secret"); }));
    QTest::keyClicks(focused(), "ghp_secret");
    ASSERT_TRUE(tabUntil([] { return focusIsButton("Add to vault"); }));
    press(Qt::Key_Space);
    // ASSERT rather than EXPECT: the next line indexes the first item and must not run on an empty
    // list.
    ASSERT_EQ(vault->store().items().size(), 1U);
    EXPECT_EQ(vault->store().items()[0].title, "GitHub");
    EXPECT_EQ(field(view, "Name")->text(), "");

    // A manual request, sent with Enter.
    ASSERT_TRUE(tabUntil([] { return focusIsField("Secret name requested by Codex"); }));
    QTest::keyClicks(focused(), "Deploy key");
    ASSERT_TRUE(tabUntil([] { return focusIsButton("Request"); }));
    press(Qt::Key_Return);
    ASSERT_EQ(queued().size(), 1U);
    EXPECT_EQ(queued()[0].itemTitle, "Deploy key");

    // Nothing fits "Deploy key": the item is picked from the picker's menu, then approved.
    ASSERT_TRUE(tabUntil([] { return focusIsRowControl("Vault item, Deploy key"); }));
    // The only item is "GitHub", which does not match the requested "Deploy key", so the picker
    // starts without a choice.
    EXPECT_EQ(focusedText(QAccessible::Description), "Choose vault item");
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    // Two steps down reach the entry for GitHub; the picker's description confirms it once the
    // menu has closed.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // The menu must be gone before the next Tab, since press() sends keys to a popup for as long
    // as one is open.
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(focusedText(QAccessible::Description), "GitHub");
    ASSERT_TRUE(focusIsRowControl("Vault item, Deploy key"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(focusIsRowControl("Approve + Fill, Deploy key"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIsRowControl("Copy, Deploy key"));
    press(Qt::Key_Space);
    // The status is polled from the queue file, so this also proves that the decision was saved
    // and not merely shown.
    ASSERT_TRUE(waitUntil([&] { return queued()[0].status == Status::approvedCopied; }));
    EXPECT_TRUE(clipboardHoldsSecret(*QApplication::clipboard(), "ghp_secret"));

    // Reveal with Enter; the revealed secret is then a stop of its own, copied with Ctrl+C.
    ASSERT_TRUE(tabUntil([] { return focusIsRowControl("Reveal, GitHub"); }));
    press(Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return view.itemsModel().isRevealed(0); }));
    // The focus stays with the button although its name changes and the secret becomes a new stop
    // before it. The row's stops go from Reveal, Copy, Delete to Secret, Hide, Copy, Delete, which
    // is why Shift+Tab below lands on the secret.
    EXPECT_TRUE(focusIsRowControl("Hide, GitHub"));
    // The approval above left the same secret on the clipboard. Without overwriting it, the check
    // after Ctrl+C would pass even if the key did nothing.
    QApplication::clipboard()->setText("something else");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(focusIsRowControl("Secret, GitHub"));
    EXPECT_EQ(focusedText(QAccessible::Description), "ghp_secret");
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ghp_secret");
    EXPECT_EQ(vault->store().statusMessage(), "Copied GitHub");

    // The row's Copy, with Space.
    QApplication::clipboard()->setText("something else");
    // The focus is still on the secret, so this passes Hide and stops at Copy, two Tabs on.
    ASSERT_TRUE(tabUntil([] { return focusIsRowControl("Copy, GitHub"); }));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return QApplication::clipboard()->text() == "ghp_secret"; }));

    // Past the last control of the last row the focus leaves the list.
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIsRowControl("Delete, GitHub"));
    press(Qt::Key_Tab);
    // The cast gives null once the focus is on something other than a row list.
    EXPECT_EQ(qobject_cast<FittedListView*>(focused()), nullptr);
}

TEST_F(VaultKeyboardTest, TheFocusedRowControlIsDrawnVisibly) {
    start();
    vault->store().addItem(VaultItemKind::login, "GitHub", "", "", "ghp_secret", "");
    auto& view = openFocusedView();
    ASSERT_TRUE(tabUntil([] { return focusIsRowControl("Reveal, GitHub"); }));
    auto* list = qobject_cast<FittedListView*>(focused());
    // No reference picture is needed. The list holds the same row in all three grabs, so they can
    // differ only through where the focus is: on Reveal, on Copy, or outside the list.
    const QImage onReveal = list->grab().toImage();
    press(Qt::Key_Tab);
    ASSERT_TRUE(focusIsRowControl("Copy, GitHub"));
    const QImage onCopy = list->grab().toImage();
    // Moves the focus within the same window, so the last grab shows a list without focus in a
    // window that is still active.
    field(view, "Name")->setFocus();
    const QImage unfocused = list->grab().toImage();
    EXPECT_NE(onReveal, onCopy);
    EXPECT_NE(onReveal, unfocused);
    EXPECT_NE(onCopy, unfocused);
}

TEST_F(VaultKeyboardTest, EveryControlTheKeyboardReachesHasAnAccessibleName) {
    start();
    vault->store().addItem(VaultItemKind::login, "GitHub", "me", "github.com", "ghp_secret", "");
    // The request has the same title as the item, so the controls of both lists end in ", GitHub"
    // and one check below serves both.
    queueRequest("GitHub");
    auto& view = openFocusedView();
    // Makes the panel read the queue file now, so the request's controls are there before the
    // round of Tab begins.
    view.requestPanel().reload();
    ASSERT_TRUE(tabUntil([] { return focusIsField("Name"); }));
    // One whole round of Tab: every stop, the rows' controls included, is named.
    const QWidget* first = focused();
    int stops = 0;
    do {
        QAccessibleInterface* accessible = focusedAccessible();
        ASSERT_NE(accessible, nullptr) << "stop " << stops;
        // A control drawn in a row has no QObject behind it and is let through here; a real widget
        // must report itself as focused.
        EXPECT_TRUE(accessible->state().focused || !accessible->object()) << "stop " << stops;
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << focused()->metaObject()->className() << " at stop " << stops;
        // The round ends when the focused widget is the Name field again. Moving between controls
        // inside one list leaves focused() at the list, so such steps count as stops without
        // ending the round.
        press(Qt::Key_Tab);
        ++stops;
    } while (focused() != first && stops < 100);
    // Tells a finished round from one that was cut off by the limit of 100.
    EXPECT_LT(stops, 100);

    // The lists' controls as a screen reader walks them: buttons with a press action, the
    // picker with its menu, each named after its row.
    for (auto* list : view.findChildren<FittedListView*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::List);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        // One item and one request were added so that neither list is empty; an empty one would
        // let the loop below pass without checking anything.
        ASSERT_GT(accessible->childCount(), 0);
        for (int index = 0; index < accessible->childCount(); ++index) {
            QAccessibleInterface* control = accessible->child(index);
            ASSERT_NE(control, nullptr);
            // Looking up a child and asking for its index must agree, since assistive software may
            // go either way.
            EXPECT_EQ(accessible->indexOfChild(control), index);
            EXPECT_TRUE(control->text(QAccessible::Name).endsWith(", GitHub"))
                << control->text(QAccessible::Name).toStdString();
            EXPECT_FALSE(control->rect().isEmpty());
            // A disabled button is not required to offer an action, so only enabled ones are
            // checked for exactly one, the press.
            if (control->role() == QAccessible::Button && !control->state().disabled) {
                ASSERT_NE(control->actionInterface(), nullptr);
                EXPECT_EQ(control->actionInterface()->actionNames(),
                          QStringList{QAccessibleActionInterface::pressAction()});
            }
        }
    }
}

TEST_F(VaultKeyboardTest, AScreenReadersPressActsLikeTheButton) {
    start();
    vault->store().addItem(VaultItemKind::login, "GitHub", "", "", "ghp_secret", "");
    // The view is opened without being activated: an accessible press must work without keyboard
    // focus.
    auto& view = openView();
    // Takes the last of the view's lists. The name check on its first child confirms that this is
    // the list of saved items.
    auto* list = view.findChildren<FittedListView*>().back();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    QAccessibleInterface* reveal = accessible->child(0);
    ASSERT_NE(reveal, nullptr);
    ASSERT_EQ(reveal->text(QAccessible::Name), "Reveal, GitHub");
    QAccessibleActionInterface* press = reveal->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    // Waits rather than checking at once, because the press may be carried out after doAction has
    // returned.
    ASSERT_TRUE(waitUntil([&] { return view.itemsModel().isRevealed(0); }));
    // Revealed, the secret comes first and reads out as it is.
    EXPECT_EQ(accessible->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Description), "ghp_secret");
    // The children are fetched again by index since revealing shifts them: the button that was
    // child 0 is now child 1, under its new name.
    EXPECT_EQ(accessible->child(1)->text(QAccessible::Name), "Hide, GitHub");
}

// What a press reaches after the rows under the focus have changed: always the row the user
// focused, never whatever came to sit at its place, and never more than once for a held key.
TEST_F(VaultKeyboardTest, APressActsOnTheFocusedRowWhereverItWent) {
    using View = VaultView;
    // Builds the key event by hand because QTest::keyClick sends a plain press and release and
    // cannot mark an event as an auto-repeat.
    const auto sendKey = [](QEvent::Type type, int key, bool autoRepeat) {
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(focused(), &event);
        QCoreApplication::processEvents();
    };
    // Held: one press, then the key repeats after the first press was carried out.
    const auto hold = [&](int key) {
        sendKey(QEvent::KeyPress, key, false);
        // A held key arrives as pairs of release and press, both flagged as repeats. The wait
        // before each pair lets the first press take effect, so the repeats meet the changed rows;
        // only the final release is unflagged.
        for (int repeat = 0; repeat < 5; ++repeat) {
            QTest::qWait(20);
            sendKey(QEvent::KeyRelease, key, true);
            sendKey(QEvent::KeyPress, key, true);
        }
        sendKey(QEvent::KeyRelease, key, false);
        QTest::qWait(20);
    };
    // Puts a GitLab request at index 0, which moves the focused GitHub request from row 0 to row
    // 1. A press that went by position would then decide GitLab's.
    const auto requestAtTop = [this](View& view) {
        queueRequest("GitLab", true);
        view.requestPanel().refresh();
    };
    // One scenario: where the focus goes, what changes while it is there, how the press is made,
    // and what must be left. The lists are compared whole, so an extra deletion or decision fails
    // as surely as a missing one.
    struct Case {
        const char* name;
        QString focusOn;
        std::function<void(View&)> meanwhile; // while the focus is there
        std::function<void()> keys;           // empty: a screen reader's press on the control
        std::vector<std::string> itemsLeft;   // newest first
        std::vector<Status> requestsAfter;    // GitLab's if there, then GitHub's
        QString focusAfter;                   // empty: not checked
    };
    // Each case starts with the items GitLab, GitHub and one pending GitHub request. In the Deny
    // cases the statuses must end as pending, denied; denied, pending would mean the press hit the
    // newcomer. After a deletion the focus goes to the remaining row's Reveal and not its Delete.
    // With Enter held on "Delete, GitLab", the vault must still hold GitHub after five repeats.
    const std::vector<Case> cases = {
        {"Enter on Deny, a request come in at the top",
         "Deny, GitHub",
         requestAtTop,
         [&] { press(Qt::Key_Return); },
         {"GitLab", "GitHub"},
         {Status::pending, Status::denied},
         ""},
        {"Space on Deny, a request come in at the top",
         "Deny, GitHub",
         requestAtTop,
         [&] { press(Qt::Key_Space); },
         {"GitLab", "GitHub"},
         {Status::pending, Status::denied},
         ""},
        {"a screen reader's Deny, a request come in at the top",
         "Deny, GitHub",
         requestAtTop,
         {},
         {"GitLab", "GitHub"},
         {Status::pending, Status::denied},
         ""},
        {"Enter on Delete",
         "Delete, GitLab",
         {},
         [&] { press(Qt::Key_Return); },
         {"GitHub"},
         {Status::pending},
         "Reveal, GitHub"},
        {"Enter on the last row's Delete",
         "Delete, GitHub",
         {},
         [&] { press(Qt::Key_Return); },
         {"GitLab"},
         {Status::pending},
         "Reveal, GitLab"},
        {"Enter held on Delete",
         "Delete, GitLab",
         {},
         [&] { hold(Qt::Key_Return); },
         {"GitHub"},
         {Status::pending},
         "Reveal, GitHub"},
        {"Space held on Delete",
         "Delete, GitLab",
         {},
         [&] { hold(Qt::Key_Space); },
         {"GitHub"},
         {Status::pending},
         "Reveal, GitHub"},
    };
    start();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Both files go before the new SharedVault is made, so each case starts from an empty
        // vault and an empty queue. The old screens are cleared before the vault they show is
        // replaced.
        std::filesystem::remove(vaultFile());
        std::filesystem::remove(queueFile());
        views.clear();
        vault = std::make_unique<SharedVault>(VaultKeychain::standard(), vaultFile(), *autofill,
                                              *QApplication::clipboard());
        // New items are listed first, so adding GitHub and then GitLab puts GitLab in row 0 and
        // GitHub in the last row.
        vault->store().addItem(VaultItemKind::login, "GitHub", "", "", "ghp_secret", "");
        vault->store().addItem(VaultItemKind::login, "GitLab", "", "", "glpat_secret", "");
        queueRequest("GitHub");
        auto& view = openFocusedView();
        view.requestPanel().reload();
        ASSERT_TRUE(tabUntil([&] { return focusIsRowControl(test.focusOn); }));
        // Taken before the rows change on purpose: the accessible press below uses this older
        // interface, which must still act on its own row after that row has moved.
        QAccessibleInterface* control = focusedAccessible();
        ASSERT_NE(control, nullptr);
        if (test.meanwhile) {
            test.meanwhile(view);
            // The change must not move the focus to another row's control, even though the rows
            // have shifted under it.
            EXPECT_TRUE(focusIsRowControl(test.focusOn));
        }
        if (test.keys) {
            test.keys();
        } else {
            ASSERT_NE(control->actionInterface(), nullptr);
            control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        // A fixed wait, because the test also has to notice something that should not happen: a
        // second deletion or decision arriving late.
        QTest::qWait(50);

        std::vector<std::string> titles;
        for (const auto& item : vault->store().items()) {
            titles.push_back(item.title);
        }
        EXPECT_EQ(titles, test.itemsLeft);
        std::vector<std::string> statuses;
        for (const auto& request : queued()) {
            // Statuses are compared as their raw text, so a failed check prints names rather than
            // bare enum values.
            statuses.emplace_back(json::rawValue(request.status));
        }
        std::vector<std::string> expected;
        for (const auto status : test.requestsAfter) {
            expected.emplace_back(json::rawValue(status));
        }
        EXPECT_EQ(statuses, expected);
        if (!test.focusAfter.isEmpty()) {
            EXPECT_EQ(focusedText(QAccessible::Name).toStdString(), test.focusAfter.toStdString());
        }
    }
}

// A screen reader's children of rows that went are dropped; those left read their own row.
TEST_F(VaultKeyboardTest, TheAccessibleChildrenFollowTheirRows) {
    start();
    vault->store().addItem(VaultItemKind::login, "GitHub", "", "", "ghp_secret", "");
    auto& view = openView();
    auto* list = view.findChildren<FittedListView*>().back();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    QAccessibleInterface* reveal = accessible->child(0);
    ASSERT_EQ(reveal->text(QAccessible::Name), "Reveal, GitHub");
    // The id is kept because the pointer must not be used once the interface has been deleted;
    // looking up the id of a deleted interface gives null.
    const QAccessible::Id revealId = QAccessible::uniqueId(reveal);

    vault->store().addItem(VaultItemKind::login, "GitLab", "", "", "glpat_secret", "");
    EXPECT_EQ(reveal->text(QAccessible::Name), "Reveal, GitHub");
    // GitLab goes in on top and its Reveal, Copy and Delete take indexes 0 to 2, so GitHub's
    // Reveal moves from 0 to 3. The same interface must keep reading GitHub.
    EXPECT_EQ(accessible->indexOfChild(reveal), 3);
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), "Reveal, GitLab");

    // The last item is the oldest, GitHub, whose Reveal is held above. From here on only its id is
    // used; the three children left belong to GitLab.
    vault->store().deleteItem(vault->store().items().back());
    EXPECT_EQ(QAccessible::accessibleInterface(revealId), nullptr);
    EXPECT_EQ(accessible->childCount(), 3);
}

// The darkest and the lightest colour in `area` of `image`.
std::pair<QColor, QColor> extremes(const QImage& image, const QRect& area) {
    // The start values are the wrong way round so that the first darker or lighter pixel replaces
    // them. An empty area would return white as the darkest and black as the lightest.
    QColor darkest = Qt::white;
    QColor lightest = Qt::black;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness()) {
                darkest = pixel;
            }
            if (pixel.lightness() > lightest.lightness()) {
                lightest = pixel;
            }
        }
    }
    return {darkest, lightest};
}

TEST_F(VaultKeyboardTest, RowTextsReadAtFourAndAHalfToOneSelectedOrNot) {
    start();
    // Set before the host view and the style options are made, so they take their colours from the
    // light palette whatever the desktop uses.
    look::applyLightAppearance(*application);
    // Drawn rows: a resolved request, whose right end holds its status caption alone, and a
    // saved item, whose right end holds its kind caption alone on its first line.
    AccessRequestListModel requests;
    requests.setRequests({{Uuid::random(), "GitHub", "Codex", "Deploy", Status::denied,
                           time::LocalDate::now(), std::nullopt}});
    AccessRequestDelegate requestDelegate;
    VaultItemListModel items;
    items.setItems({VaultItem{Uuid::random(), VaultItemKind::secureNote, "Note", "", "", "s", "",
                              time::LocalDate::now(), time::LocalDate::now()}},
                   {});
    VaultItemDelegate itemDelegate;
    FittedListView host;
    struct Row {
        const char* name;
        QStyledItemDelegate& delegate;
        QModelIndex index;
    };
    // The rows hold references to the delegates and indexes into the models, so all four must
    // outlive this list.
    const std::vector<Row> rows = {{"request", requestDelegate, requests.index(0)},
                                   {"item", itemDelegate, items.index(0)}};
    for (const auto& row : rows) {
        for (const bool selected : {false, true}) {
            QStyleOptionViewItem option;
            option.initFrom(&host);
            option.widget = &host;
            // The height starts at 0 because it depends on the row: the delegate is asked for it
            // at a width of 700, and the image is then made exactly that size.
            option.rect = QRect(0, 0, 700, 0);
            option.rect.setHeight(row.delegate.sizeHint(option, row.index).height());
            if (selected) {
                option.state |= QStyle::State_Selected;
            }
            QImage image(option.rect.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            row.delegate.paint(&painter, option, row.index);
            // Painting has to be finished before the pixels are read back from the image.
            painter.end();
            const auto colours = rowColours(option.palette, selected);
            // The caption at the right end, inside the card's padding.
            const QRect caption(option.rect.width() - 90, 8, 76, 24);
            const auto [darkest, lightest] = extremes(image, caption);
            // Smoothed glyph edges blend into the background, so the pixel furthest from it stands
            // for the text colour: the lightest on a selected row, the darkest otherwise.
            const QColor text = selected ? lightest : darkest;
            // Sampled at x 670, y 4, which is above the caption area and so free of its glyphs.
            const QColor background = image.pixelColor(option.rect.width() - 30, 4);
            EXPECT_GE(look::contrastRatio(text, background), minimumTextContrast)
                << row.name << (selected ? " selected" : " unselected");
            // The pixels above cover only the caption. This checks the colours themselves, so the
            // primary and secondary texts are covered in both states.
            EXPECT_GE(look::contrastRatio(colours.primary, colours.background),
                      minimumTextContrast);
            EXPECT_GE(look::contrastRatio(colours.secondary, colours.background),
                      minimumTextContrast);
        }
    }
    // A pale highlight is darkened until its highlighted text reads.
    QPalette pale;
    // White on this blue has a WCAG contrast of only about 1.7 to 1, so the check below can pass
    // only if rowColours changes the pair.
    pale.setColor(QPalette::Highlight, QColor(0x9c, 0xcc, 0xff));
    pale.setColor(QPalette::HighlightedText, Qt::white);
    const auto colours = rowColours(pale, true);
    EXPECT_GE(look::contrastRatio(colours.primary, colours.background), minimumTextContrast);
}

} // namespace
} // namespace qm::vault::testing
