// The Repository and Index Diagnostics screens inside the workspace window at its smallest and
// its default size, with a checkout whose folder name, remote and branch are as long as users
// make them: the pages never scroll sideways and every control stays inside its view.
// QM_SCREEN_GRABS=<folder> also saves a picture of each screen there, to look at.

#include "app/shell/CompanionShell.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "screens/repository/ElidedLabel.hpp"
#include "screens/repository/IndexDiagnosticsView.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"
#include "screens/repository/RepositoryView.hpp"
#include "screens/repository/ScreenFixture.hpp"
#include "screens/repository/ValueText.hpp"
#include "support/qt/LayoutChecks.hpp"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

// Window sizes read as such in the test log.
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << "x" << size.height();
}

namespace qm::testing {
namespace {

// The fixture's constructor expects exactly 80 characters here. The name is also what the header's
// connection label must carry whole in its tooltip, so the text is compared as well as laid out.
const std::string folderName =
    "QuillmereBillingServicesPlatformMigrationWorkspaceCheckoutForAtlasLedgerBackends";
// Expected to be 120 characters long. It has to come back unchanged from the clipboard and from
// the link sheet's remote line, so any line break added by wrapping would show up as a difference.
const std::string remote = "https://git.example.com/quillmere-platform-engineering/"
                           "billing-services-platform-migration-atlas-ledger-backend-2026.git";
// The header shows this followed by " · Clean", so the expected tooltip holds only while the
// checkout has no uncommitted changes.
const std::string branch = "feature/atlas-migration-move-the-billing-services-onto-the-new-"
                           "ledger-backend-before-the-spring-release";
// Relative to the checkout's root and with forward slashes, because the diagnostics test finds the
// indexed file by comparing this text with its relativePath.
const std::string longSource = "src/ledger/reconciliation/"
                               "QuillmereBillingServicesPlatformMigrationLedgerAdapter.ts";

// A checkout in a folder with the long name, on the long branch, with the long remote.
class LongNamesCheckout {
public:
    // The order matters: init creates the long-named folder, and the later git calls run inside
    // it. Both files are added and committed, which leaves the working tree clean, as the header's
    // expected "Clean" needs.
    LongNamesCheckout() {
        outer_.git({"init", "-q", "-b", branch, folderName});
        outer_.write(folderName + "/" + longSource,
                     "import { helper } from '../../helper';\n"
                     "export function reconcile() { return helper(); }\n");
        outer_.write(folderName + "/src/helper.ts", "export function helper() { return 1; }\n");
        git({"add", "-A"});
        // The identity is given on the command line, so the commit does not depend on a user name
        // or email being configured on the machine.
        git({"-c", "user.name=Test Author", "-c", "user.email=author@example.invalid", "commit",
             "-q", "-m", "first"});
        // Adding a remote just records its address; nothing is fetched, so the host need not
        // exist.
        git({"remote", "add", "origin", remote});
    }

    // The checkout is the inner folder, one level below the fixture's own root. Connecting to the
    // outer root would miss the long folder name.
    std::filesystem::path root() const { return outer_.root() / folderName; }

private:
    // Puts "-C" and the folder name before the arguments, so {"add", "-A"} runs as "git -C
    // <folderName> add -A". The list is taken by value because it is changed here. The init call
    // cannot go through this method, since the folder does not exist until init has made it.
    void git(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-C", folderName});
        outer_.git(arguments);
    }

    GitFixture outer_;
};

// Each test runs once per window size, read through GetParam(). ScreenFixture is already a test
// class, so only the parameter interface is added; TestWithParam would bring in a second
// ::testing::Test base. A test first calls connectAndIndex(), then showWindow(), and then measures
// the screen it gets back.
class LongNamesLayout : public ScreenFixture, public ::testing::WithParamInterface<QSize> {
protected:
    // Guards the test data: if someone shortens these names, the failure appears here instead of
    // the layout checks quietly passing with easier texts.
    LongNamesLayout() {
        EXPECT_EQ(folderName.size(), 80u);
        EXPECT_EQ(remote.size(), 120u);
    }

    // Connects before indexing and then waits for the repository information, so a window opened
    // afterwards starts from a filled state. It returns void because ASSERT_TRUE needs that.
    void connectAndIndex() {
        connect(checkout.root());
        index();
        ASSERT_TRUE(
            processEventsUntil([&] { return !state->isRefreshingRepositoryInformation(); }));
    }

    // The window at the size of the test, showing `section`.
    std::unique_ptr<shell::WorkspaceView> showWindow(shell::WorkspaceSection section) {
        auto window = std::make_unique<shell::WorkspaceView>(companion, section);
        window->resize(GetParam());
        window->show();
        // Waits for a running refresh to end, then lets events run for another 100 ms so that
        // pending layout work is done before anything is measured.
        processEventsUntil([&] { return !state->isRefreshingRepositoryInformation(); });
        processEventsFor(100);
        return window;
    }

    static void grab(QWidget& window, const char* screen) {
        // With the variable unset nothing is saved, so ordinary runs write no files.
        if (const char* folder = std::getenv("QM_SCREEN_GRABS")) {
            const QSize size = GetParam();
            // For example, "repository" at the smallest size becomes
            // <folder>/repository-1180x760.png. The size is the test's window size, also for
            // pictures of the sheet and the alert, which keeps the pictures of different runs
            // apart.
            window.grab().save(QStringLiteral("%1/%2-%3x%4.png")
                                   .arg(QString::fromUtf8(folder), QString::fromUtf8(screen))
                                   .arg(size.width())
                                   .arg(size.height()));
        }
    }

    // The scrolling area named `name`, or the one whose page is.
    static QScrollArea& pageOf(const QWidget& screen, const char* name) {
        const QString wanted = QString::fromUtf8(name);
        for (auto* area : screen.findChildren<QScrollArea*>()) {
            // Either the scroll area or the page inside it may carry the name. An area without a
            // page is skipped by the null check, and the first match wins.
            if (area->objectName() == wanted ||
                (area->widget() && area->widget()->objectName() == wanted)) {
                return *area;
            }
        }
        // A reference cannot be null, so a missing page ends the test with the wanted name in the
        // message.
        throw std::runtime_error(std::string("no page ") + name);
    }

    LongNamesCheckout checkout;
    // Built on the base fixture's state, which exists before this member and outlives it.
    shell::CompanionShell companion{*state};
};

TEST_P(LongNamesLayout, TheRepositoryScreenHoldsInItsView) {
    connectAndIndex();
    auto window = showWindow(shell::WorkspaceSection::repository);
    // Qt does not let a window with a layout become smaller than the layout's minimum, so content
    // that is too wide would show here as a window wider than requested.
    EXPECT_EQ(window->width(), GetParam().width()) << "the window was widened";
    const auto* screen = qobject_cast<screens::RepositoryView*>(window->screen());
    ASSERT_NE(screen, nullptr);
    const auto* detail = screen->detail();
    ASSERT_EQ(detail->objectName().toStdString(), "detailContent");
    grab(*window, "repository");

    std::vector<const QWidget*> controls;
    for (const auto* name :
         {"refreshRepository", "manage", "startIndexing", "forceFullReindex", "viewExclusions",
          "indexDiagnostics", "connectionName", "headerBranch", "value:Local folder",
          "value:Git remote", "value:Branch", "associationPill", "headerProject", "lastCompleted",
          "metric:Excluded"}) {
        // Several widgets may share a name and some of them may be hidden, so the first visible
        // one is chosen.
        const auto found = detail->findChildren<QWidget*>(QString::fromUtf8(name));
        const auto shown = std::find_if(found.begin(), found.end(),
                                        [](const QWidget* each) { return each->isVisible(); });
        // A name without a visible widget goes in as null instead of being dropped, so the list
        // keeps one entry per name.
        controls.push_back(shown == found.end() ? nullptr : *shown);
    }
    const auto faults = layoutFaults(pageOf(*screen, "repositoryDetail"), controls);
    EXPECT_TRUE(faults.empty()) << joinFaults(faults);
    // Elided titles carry the whole text in their tooltips; the values show it all.
    for (const auto& [name, whole] : {std::pair{"connectionName", folderName},
                                      std::pair{"headerBranch", branch + " · Clean"}}) {
        // The labels must be elided at all the tested sizes, the 1600 pixel window included, so
        // the names have to stay long enough for that.
        const auto* label = detail->findChild<screens::ElidedLabel*>(QString::fromUtf8(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->elided()) << name;
        EXPECT_EQ(label->toolTip().toStdString(), whole) << name;
    }
    EXPECT_EQ(labelText(detail, "value:Branch"), branch);
    // A wrapped value is still one text: selected and copied whole from the keyboard.
    screens::ValueText* shownRemote = nullptr;
    for (auto* each :
         detail->findChildren<screens::ValueText*>(QStringLiteral("value:Git remote"))) {
        // Keeps the previous choice when this one is hidden, so a hidden namesake cannot replace
        // the visible value.
        shownRemote = each->isVisible() ? each : shownRemote;
    }
    ASSERT_NE(shownRemote, nullptr);
    // Taller than one line spacing means that the text takes more than one line.
    EXPECT_GT(shownRemote->height(), shownRemote->fontMetrics().lineSpacing()) << "not wrapped";
    // The key presses act on the focused widget's text: Ctrl+A selects it and Ctrl+C copies it.
    // Equality with the remote then shows that wrapping added no characters.
    shownRemote->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shownRemote, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(shownRemote, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), remote);
    // Wrapped values are as tall as their lines: no row of a card covers another.
    std::vector<const QWidget*> values;
    // Unlike the controls above, the values are gathered by type and without a visibility filter.
    for (const auto* value : detail->findChildren<screens::ValueText*>()) {
        values.push_back(value);
    }
    const auto overlaps = overlapFaults(values);
    EXPECT_TRUE(overlaps.empty()) << joinFaults(overlaps);
}

TEST_P(LongNamesLayout, TheLinkSheetHoldsTheLongNamesInItsWidth) {
    connectAndIndex();
    auto window = showWindow(shell::WorkspaceSection::repository);
    auto* screen = qobject_cast<screens::RepositoryView*>(window->screen());
    ASSERT_NE(screen, nullptr);
    screen->showAssignment();
    auto* sheet = screen->linkSheet();
    ASSERT_NE(sheet, nullptr);
    // Visibility is awaited through the event loop, and the 50 ms after it let the sheet's layout
    // settle before its width is read.
    ASSERT_TRUE(processEventsUntil([&] { return sheet->isVisible(); }));
    processEventsFor(50);
    grab(*sheet, "link-sheet");
    // The sheet keeps the width it opens at, whatever the names.
    EXPECT_EQ(sheet->width(), 720);
    // focusWidget() gives the sheet's own focus child, which does not depend on the sheet being
    // the active window.
    EXPECT_EQ(sheet->focusWidget(), sheet->findChild<QWidget*>(QStringLiteral("projectPicker")));
    EXPECT_EQ(sheet->remoteLabel().text().toStdString(), "Local remote: " + remote);
    for (const QWidget* line :
         {static_cast<QWidget*>(&sheet->pathLabel()), static_cast<QWidget*>(&sheet->branchLabel()),
          static_cast<QWidget*>(&sheet->remoteLabel())}) {
        // Moves the line's rectangle into the sheet's coordinates; its own geometry is relative to
        // its direct parent and could not be compared with the sheet's rectangle.
        const QRect inSheet(line->mapTo(sheet, QPoint(0, 0)), line->size());
        EXPECT_TRUE(sheet->rect().contains(inSheet)) << line->accessibleName().toStdString();
        // Not cut off either: the line has at least the width it needs.
        EXPECT_GE(line->width(), line->minimumSizeHint().width())
            << line->accessibleName().toStdString();
    }
    // Closes the sheet before the window that showed it is destroyed.
    sheet->reject();
}

TEST_P(LongNamesLayout, TheIndexDiagnosticsScreenHoldsInItsView) {
    connectAndIndex();
    auto window = showWindow(shell::WorkspaceSection::indexDiagnostics);
    EXPECT_EQ(window->width(), GetParam().width()) << "the window was widened";
    auto* screen = qobject_cast<screens::IndexDiagnosticsView*>(window->screen());
    ASSERT_NE(screen, nullptr);
    const auto& snapshot = *state->repositorySnapshot();
    // chooseFile() takes an id, which is not known beforehand, so the file is looked up by its
    // path in the snapshot that indexing left.
    const auto chosen =
        std::find_if(snapshot.files.begin(), snapshot.files.end(),
                     [](const auto& file) { return file.relativePath == longSource; });
    ASSERT_NE(chosen, snapshot.files.end());
    screen->chooseFile(QString::fromStdString(chosen->id));
    processEventsFor(100);
    grab(*window, "index-diagnostics");

    const auto* panel = screen->filePanel();
    ASSERT_NE(panel, nullptr);
    // The heading and the panel are checked together with the two long values inside the panel,
    // the path and the content hash.
    std::vector<const QWidget*> controls{&screen->heading(), panel};
    for (const auto* name : {"filePath", "fact:Content hash"}) {
        controls.push_back(panel->findChild<QWidget*>(QString::fromUtf8(name)));
    }
    const auto faults = layoutFaults(pageOf(*screen, "diagnosticsDetail"), controls);
    EXPECT_TRUE(faults.empty()) << joinFaults(faults);
    auto& page = pageOf(*screen, "diagnosticsDetail");
    // The layout is checked before this scroll; moving to the end serves the second picture, which
    // shows the lower part of the page.
    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    grab(*window, "index-diagnostics-file");

    // The self-check alert is as wide as its sentence needs, up to a readable measure.
    screen->runSelfCheck();
    QMessageBox& alert = *screen->alert();
    // The alert is awaited instead of assumed, since it may appear after runSelfCheck() has
    // returned.
    ASSERT_TRUE(processEventsUntil([&] { return alert.isVisible(); }));
    processEventsFor(50);
    grab(alert, "self-check-alert");
    EXPECT_GE(alert.width(), 400);
    // Ends the alert with the Cancel result without pressing a button.
    alert.done(QMessageBox::Cancel);
}

// The third size, larger than the other two, checks that the screens also hold with room to spare.
// The generator names each case by its size, such as "1180x760"; the "x" fits because test names
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WindowSizes, LongNamesLayout,
                         ::testing::Values(QSize(1180, 760), QSize(1280, 820), QSize(1600, 1000)),
                         [](const auto& size) {
                             return std::to_string(size.param.width()) + "x" +
                                    std::to_string(size.param.height());
                         });

} // namespace
} // namespace qm::testing
