#pragma once

// What the windows of one running application share: the one application state, the web
// profile of the Web section (made when that section first opens), and the list of open main
// windows. It outlives every window and is destroyed before the QApplication.

#include "app/shell/WebEngineLoader.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace qm::app {
class AppState;
}

namespace qm::shell {

class MainWindow;

class CompanionShell : public QObject {
    Q_OBJECT

public:
    explicit CompanionShell(app::AppState& state, QObject* parent = nullptr);
    // Closes every window first, so no web page outlives the profile.
    ~CompanionShell() override;
    CompanionShell(const CompanionShell&) = delete;
    CompanionShell& operator=(const CompanionShell&) = delete;

    app::AppState& state() const { return state_; }

    // A new main window on the shared state, shown.
    MainWindow* openWindow();
    // The open main windows, oldest first.
    std::vector<MainWindow*> windows() const;

    // The one persistent, named profile of the embedded web workspace (a QWebEngineProfile),
    // made on first use together with the web engine; absent when the engine cannot be loaded.
    QObject* webProfile();
    bool hasWebProfile() const { return webProfile_ != nullptr; }
    // A web view (a QWebEngineView) on that profile, owned by `parent`; absent likewise.
    QWidget* createWebView(QWidget* parent);

    // The profile's name, which is also its storage folder's name.
    static constexpr const char* webProfileName = "QuillmereCompanion";

signals:
    void windowOpened(qm::shell::MainWindow* window);

private:
    app::AppState& state_;
    std::vector<QPointer<MainWindow>> windows_;
    WebEngineLoader webEngine_;
    std::unique_ptr<QObject> webProfile_;
};

} // namespace qm::shell
