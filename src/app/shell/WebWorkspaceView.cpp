/*
 * Keeps an embedded page in step with the server address and the path typed in the header. Edits
 * of the path and changes of the state all lead to update(), which composes the address, picks the
 * notice or the page for the stacked body, and loads only when the address differs from the last
 * one requested. The web view is made inside update() the first time a valid address exists, so a
 * window that never gets one never asks the shell for it.
 */
#include "app/shell/WebWorkspaceView.hpp"

#include "app/shell/CompanionShell.hpp"
#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "state/AppState.hpp"
#include "state/ServerAddress.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qm::shell {

WebWorkspaceView::WebWorkspaceView(app::AppState& state, CompanionShell& shell, const QString& path,
                                   QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , shell_(shell) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    // A plain child widget does not paint its palette's background unless told to.
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, QColor(0xf6, 0xf5, 0xf2));
    header->setPalette(palette);
    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addWidget(look::plainLabel(QStringLiteral("Web workspace"),
                                    look::textFont(look::TextStyle::headline), header));
    pathField_ = new QLineEdit(path, header);
    pathField_->setPlaceholderText(QStringLiteral("/dashboard"));
    pathField_->setMaximumWidth(280);
    bar->addWidget(pathField_, 1);
    openInBrowser_ = new QPushButton(QStringLiteral("Open in browser"), header);
    bar->addWidget(openInBrowser_);
    bar->addStretch(0);
    column->addWidget(header);

    auto* body = new QWidget(this);
    body_ = new QStackedLayout(body);
    notice_ = look::plainLabel(QStringLiteral("Enter a valid server address."),
                               look::textFont(look::TextStyle::body), look::secondaryText(), body);
    notice_->setAlignment(Qt::AlignCenter);
    body_->addWidget(notice_);
    column->addWidget(body, 1);

    // The text goes to the state as typed, so the button works from the field even when no
    // embedded view could be made.
    connect(openInBrowser_, &QPushButton::clicked, this,
            [this] { state_.openWebWorkspace(pathField_->text().toStdString()); });
    // Follows each edit of the text, not only Enter.
    connect(pathField_, &QLineEdit::textChanged, this, &WebWorkspaceView::update);
    // The page follows the state as a whole; the address only changes with the server address,
    // but any change recomposes it.
    for (const auto signal :
         {&app::AppState::serverAddressChanged, &app::AppState::isAuthenticatedChanged,
          &app::AppState::healthChanged, &app::AppState::projectsChanged,
          &app::AppState::tasksChanged, &app::AppState::inboxChanged,
          &app::AppState::isLoadingChanged, &app::AppState::errorMessageChanged}) {
        connect(&state_, signal, this, &WebWorkspaceView::update);
    }
    // Shows the notice or the first page at once, without waiting for a signal.
    update();
}

std::optional<QUrl> WebWorkspaceView::webURL() const {
    return app::webWorkspaceURL(state_.serverAddress(), pathField_->text().toStdString());
}

void WebWorkspaceView::update() {
    const auto url = webURL();
    if (!url) {
        // Set again each time, since the same label also carries the message that the view is
        // unavailable.
        notice_->setText(QStringLiteral("Enter a valid server address."));
        body_->setCurrentWidget(notice_);
        // An existing view and lastRequested_ are kept: when the same address becomes valid again,
        // the page reappears without a reload.
        return;
    }
    if (!webView_ && !webUnavailable_) {
        webView_ = shell_.createWebView(body_->parentWidget());
        // A failed attempt is remembered, so later edits and state changes do not try again in
        // this widget.
        webUnavailable_ = webView_ == nullptr;
        if (webView_) {
            body_->addWidget(webView_);
        }
    }
    if (!webView_) {
        notice_->setText(QStringLiteral("The web workspace is not available here: open it in the "
                                        "browser."));
        body_->setCurrentWidget(notice_);
        return;
    }
    body_->setCurrentWidget(webView_);
    // Only a new composed address loads: moving to another page inside the view, or a redirect,
    // is not undone by the next change of the state.
    if (lastRequested_ != url) {
        // Stored before the signal, so a listener already reads the new address from
        // lastRequested().
        lastRequested_ = url;
        // Set by property name because the view is known here only as a QWidget; this keeps the
        // web engine's types out of this code.
        webView_->setProperty("url", *url);
        emit loadRequested(*url);
    }
}

} // namespace qm::shell
