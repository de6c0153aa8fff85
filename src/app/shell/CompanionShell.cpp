#include "app/shell/CompanionShell.hpp"

#include "app/shell/MainWindow.hpp"

#include <QStandardPaths>
#include <QWebEngineProfile>

#include <algorithm>

namespace qm::shell {

CompanionShell::CompanionShell(app::AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state) {}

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

QWebEngineProfile& CompanionShell::webProfile() {
    if (!webProfile_) {
        webProfile_ = std::make_unique<QWebEngineProfile>(QString::fromLatin1(webProfileName));
        // Beside the application's other files: the data and cache homes' own folder.
        const auto below = [](QStandardPaths::StandardLocation location) {
            return QStandardPaths::writableLocation(location) +
                   QStringLiteral("/QuillmereCompanion/WebWorkspace");
        };
        webProfile_->setPersistentStoragePath(below(QStandardPaths::GenericDataLocation));
        webProfile_->setCachePath(below(QStandardPaths::GenericCacheLocation));
        webProfile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        webProfile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    }
    return *webProfile_;
}

} // namespace qm::shell
