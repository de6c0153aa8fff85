#pragma once

// One main window: the root view on the shared state, the File menu, and the start-up task that
// runs when the window is first shown.

#include <QMainWindow>
#include <qcoro/qcorotask.h>

class QAction;

namespace qm::shell {

class CompanionShell;
class RootView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(CompanionShell& shell, QWidget* parent = nullptr);

    RootView& rootView() const { return *rootView_; }
    CompanionShell& shell() const { return shell_; }

    QAction& newWindowAction() const { return *newWindow_; }
    QAction& refreshAction() const { return *refresh_; }
    QAction& openWebAction() const { return *openWeb_; }

    // Windows are titled so, every one of them.
    static constexpr const char* title = "Quillmere Companion";

signals:
    // The start-up task has ended (both of its steps, or the window went away in between).
    void startupTaskFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    QCoro::Task<> runStartupTask();

    CompanionShell& shell_;
    RootView* rootView_;
    QAction* newWindow_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* openWeb_ = nullptr;
    bool startupTaskStarted_ = false;
};

} // namespace qm::shell
