#pragma once

// The content of every main window: the sign-in screen while signed out, the workspace window
// while signed in (each switch builds the other screen anew), and the one app-wide alert that
// shows the state's error message on either screen.

#include <QPointer>
#include <QWidget>

class QMessageBox;

namespace qm::shell {

class CompanionShell;
class LoginView;
class WorkspaceView;

class RootView : public QWidget {
    Q_OBJECT

public:
    explicit RootView(CompanionShell& shell, QWidget* parent = nullptr);

    // Exactly one of them is present.
    LoginView* loginView() const;
    WorkspaceView* workspaceView() const;
    QWidget* content() const { return content_; }
    // The alert, whether or not it is up.
    QMessageBox& alert() const { return *alert_; }

    // The alert's title.
    static constexpr const char* alertTitle = "Quillmere";
    // The width the alert's text is given at least, so that a sentence reads on a line or two.
    static constexpr int alertTextWidth = 400;

signals:
    void contentReplaced();

private:
    void showContentForState();
    void followErrorMessage();

    CompanionShell& shell_;
    QWidget* content_ = nullptr;
    QPointer<LoginView> loginView_;
    QPointer<WorkspaceView> workspaceView_;
    QMessageBox* alert_;
};

} // namespace qm::shell
