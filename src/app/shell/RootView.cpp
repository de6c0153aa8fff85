#include "app/shell/RootView.hpp"

#include "app/shell/CompanionShell.hpp"
#include "app/shell/LoginView.hpp"
#include "app/shell/WorkspaceView.hpp"
#include "state/AppState.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qm::shell {

RootView::RootView(CompanionShell& shell, QWidget* parent)
    : QWidget(parent)
    , shell_(shell)
    , alert_(new QMessageBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    alert_->setWindowTitle(QString::fromLatin1(alertTitle));
    alert_->setTextFormat(Qt::PlainText);
    alert_->setIcon(QMessageBox::NoIcon);
    alert_->setStandardButtons(QMessageBox::NoButton);
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert_->setWindowModality(Qt::WindowModal);
    // A message box is only as wide as its longest word unless its text asks for more.
    if (auto* text = alert_->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        text->setMinimumWidth(alertTextWidth);
    }
    // However the alert goes away, the message is cleared.
    connect(alert_, &QMessageBox::finished, this, [this] {
        if (shell_.state().errorMessage()) {
            shell_.state().setErrorMessage(std::nullopt);
        }
    });

    app::AppState& state = shell_.state();
    connect(&state, &app::AppState::isAuthenticatedChanged, this, &RootView::showContentForState);
    connect(&state, &app::AppState::errorMessageChanged, this, &RootView::followErrorMessage);
    showContentForState();
    followErrorMessage();
}

LoginView* RootView::loginView() const {
    return loginView_;
}

WorkspaceView* RootView::workspaceView() const {
    return workspaceView_;
}

void RootView::showContentForState() {
    const bool signedIn = shell_.state().isAuthenticated();
    // Nothing to do if the right screen is already up, so its typed or selected values survive a
    // repeated signal. The test of content_ matters on the first call: signed out with no
    // workspace view would otherwise count as a match, and no screen would be built.
    if (content_ && signedIn == (workspaceView_ != nullptr)) {
        return;
    }
    QWidget* next = nullptr;
    // The old screen lives on until its deferred deletion, so the guarded pointers would not clear
    // themselves in time; resetting both keeps just the new one set.
    loginView_ = nullptr;
    workspaceView_ = nullptr;
    if (signedIn) {
        auto* workspace = new WorkspaceView(shell_, WorkspaceSection::overview, this);
        workspaceView_ = workspace;
        next = workspace;
    } else {
        auto* login = new LoginView(shell_.state(), this);
        loginView_ = login;
        next = login;
    }
    if (content_) {
        layout()->replaceWidget(content_, next);
        // Deleted once control is back in the event loop: the change may come from deep inside
        // a call of the screen that goes (a coroutine of it resuming, a handler of its own).
        content_->hide();
        content_->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    content_ = next;
    content_->show();
    emit contentReplaced();
}

void RootView::followErrorMessage() {
    const auto& message = shell_.state().errorMessage();
    if (!message) {
        if (alert_->isVisible()) {
            // Emits finished, whose handler then finds no message left to clear.
            alert_->done(QMessageBox::Cancel);
        }
        return;
    }
    // An alert that is already up takes the new text in place, so a second error replaces the
    // first instead of stacking another box.
    alert_->setText(QString::fromStdString(*message));
    if (!alert_->isVisible()) {
        alert_->open();
    }
}

} // namespace qm::shell
