#pragma once

// The Web section: a header bar with the page path and "Open in browser", above the embedded
// web workspace or, when the server address is no URL, a notice. The embedded view is made when
// the section first has a page to show, on the application's one named web profile.

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace qm::app {
class AppState;
}

namespace qm::shell {

class CompanionShell;

class WebWorkspaceView : public QWidget {
    Q_OBJECT

public:
    WebWorkspaceView(app::AppState& state, CompanionShell& shell, const QString& path,
                     QWidget* parent = nullptr);

    // The server address with the path appended; absent when the address is no URL.
    std::optional<QUrl> webURL() const;

    QLineEdit& pathField() const { return *pathField_; }
    QPushButton& openInBrowserButton() const { return *openInBrowser_; }
    // The QWebEngineView; absent until there was a page to show.
    QWidget* webView() const { return webView_; }
    QLabel& notice() const { return *notice_; }
    // The address the web view was last asked to load.
    const std::optional<QUrl>& lastRequested() const { return lastRequested_; }

signals:
    void loadRequested(const QUrl& url);

private:
    void update();

    app::AppState& state_;
    CompanionShell& shell_;
    QLineEdit* pathField_;
    QPushButton* openInBrowser_;
    QStackedLayout* body_;
    QLabel* notice_;
    QWidget* webView_ = nullptr;
    bool webUnavailable_ = false;
    std::optional<QUrl> lastRequested_;
};

} // namespace qm::shell
