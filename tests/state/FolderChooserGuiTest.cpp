// The default folder chooser: a modal, directories-only file dialog with the given prompt.

#include "state/Seams.hpp"
#include "support/git/TempFolder.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace qm::testing {
namespace {

// Qt allows one application object at a time, so both tests share this static one. Its argc and
// argv are static too because QApplication keeps referring to them, and the platform is set before
// the constructor reads it.
QApplication& guiApplication() {
    static int argc = 1;
    static char name[] = "folder-chooser-test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Answers the dialog that is open once the event loop runs.
void answerOpenDialog(const std::function<void(QFileDialog&)>& answer) {
    // chooseFolder() blocks in the dialog's own event loop, so the answer has to be queued before
    // that call; the timer then fires inside the loop. The function is captured by copy because it
    // runs after this helper has returned.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

TEST(FolderChooser, AsksForOneFolderWithThePrompt) {
    guiApplication();
    app::DialogFolderChooser chooser;
    answerOpenDialog([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Authorize repository"));
        // Closing the dialog without a choice must come back as no folder.
        dialog.reject();
    });
    EXPECT_FALSE(chooser.chooseFolder(QStringLiteral("Authorize repository")).has_value());
}

TEST(FolderChooser, ReturnsTheChosenFolder) {
    guiApplication();
    const TempFolder folder("qm-chooser");
    const auto wanted = folder.makeFolder("checkout");
    app::DialogFolderChooser chooser;
    answerOpenDialog([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.path().string()));
        dialog.selectFile(QStringLiteral("checkout"));
        // accept() is protected in QFileDialog but public in QDialog. The cast permits the call,
        // and being virtual it still runs the file dialog's version.
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(chooser.chooseFolder(QStringLiteral("Select repository folder")), wanted);
}

} // namespace
} // namespace qm::testing
