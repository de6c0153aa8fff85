/*
 * Opens main windows and makes the web profile on demand. Windows delete themselves on closing, so
 * the list holds QPointers that turn null by themselves.
 */
#include "app/shell/CompanionShell.hpp"

#include "app/shell/MainWindow.hpp"

#include <algorithm>

namespace qm::shell {

CompanionShell::CompanionShell(app::AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state) {}

// The list does not own its windows, and the members' own destruction would release the profile
// first, hence the explicit order. Deleting a null entry does nothing.
CompanionShell::~CompanionShell() {
    for (const auto& window : windows_) {
        delete window.data();
    }
    windows_.clear();
    webProfile_.reset();
}

MainWindow* CompanionShell::openWindow() {
    auto* window = new MainWindow(*this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closed windows leave the list here, so it does not grow with every window ever opened.
    std::erase_if(windows_, [](const QPointer<MainWindow>& w) { return w.isNull(); });
    windows_.emplace_back(window);
    window->show();
    emit windowOpened(window);
    return window;
}

std::vector<MainWindow*> CompanionShell::windows() const {
    std::vector<MainWindow*> open;
    for (const auto& window : windows_) {
        if (window) {
            open.push_back(window.data());
        }
    }
    return open;
}

QObject* CompanionShell::webProfile() {
    // A failed load leaves the profile null, so the next call tries again.
    if (!webProfile_ && webEngine_.load()) {
        webProfile_.reset(webEngine_.createProfile(webProfileName));
    }
    return webProfile_.get();
}

QWidget* CompanionShell::createWebView(QWidget* parent) {
    QObject* profile = webProfile();
    return profile ? webEngine_.createView(profile, parent) : nullptr;
}

} // namespace qm::shell
