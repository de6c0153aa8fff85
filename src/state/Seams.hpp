#pragma once

// What the application state asks of the desktop, behind small interfaces so that a test can
// answer in its place: choosing a folder, opening a web page, and reading a clock.

#include <QString>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <optional>

namespace qm::app {

// Asks the user for one folder; absent when the user cancels.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // `prompt` labels the button that accepts the folder.
    virtual std::optional<std::filesystem::path> chooseFolder(const QString& prompt) = 0;
};

// A modal, directories-only QFileDialog. Needs a QApplication.
class DialogFolderChooser final : public FolderChooser {
public:
    std::optional<std::filesystem::path> chooseFolder(const QString& prompt) override;
};

// Opens a web page outside the application.
class WebOpener {
public:
    virtual ~WebOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

// The desktop's default browser (QDesktopServices::openUrl); its result is not used.
class DesktopWebOpener final : public WebOpener {
public:
    void open(const QUrl& url) override;
};

// A monotonic clock for the stage durations of index runs.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
};

class SteadyClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
};

} // namespace qm::app
