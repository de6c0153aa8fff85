/*
 * Asks for a folder in a modal dialog and passes web addresses to the desktop.
 */
#include "state/Seams.hpp"

#include <QDesktopServices>
#include <QFileDialog>

namespace qm::app {

std::optional<std::filesystem::path> DialogFolderChooser::chooseFolder(const QString& prompt) {
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    // exec() runs a nested event loop, so other GUI-thread work, resumed coroutines included, can
    // run before it returns.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen.front().toStdString());
}

void DesktopWebOpener::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace qm::app
