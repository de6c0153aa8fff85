/*
 * Sets up one main window around the shared shell: root view, File menu and start-up work. Menu
 * actions go to the shell or its state, so their effect is not limited to this window. The first
 * show event starts a coroutine that runs two state operations in turn and can outlast the window.
 */
#include "app/shell/MainWindow.hpp"

#include "app/shell/CompanionShell.hpp"
#include "app/shell/RootView.hpp"
#include "state/AppState.hpp"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPointer>

namespace qm::shell {

MainWindow::MainWindow(CompanionShell& shell, QWidget* parent)
    : QMainWindow(parent)
    , shell_(shell)
    , rootView_(new RootView(shell, this)) {
    setWindowTitle(QString::fromLatin1(title));
    setMinimumSize(1180, 760);
    resize(1280, 820);
    setCentralWidget(rootView_);
    buildMenu();
}

void MainWindow::buildMenu() {
    auto* file = menuBar()->addMenu(tr("&File"));

    newWindow_ = file->addAction(tr("New Window"));
    newWindow_->setShortcut(QKeySequence::New);
    connect(newWindow_, &QAction::triggered, this, [this] { shell_.openWindow(); });

    file->addSeparator();
    refresh_ = file->addAction(QStringLiteral("Refresh Workspace"));
    refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(refresh_, &QAction::triggered, this, [this] { shell_.state().refreshAll(); });

    openWeb_ = file->addAction(QStringLiteral("Open Web Workspace"));
    openWeb_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(openWeb_, &QAction::triggered, this,
            [this] { shell_.state().openWebWorkspace("/dashboard"); });

    file->addSeparator();
    auto* closeWindow = file->addAction(tr("Close Window"));
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    auto* quit = file->addAction(tr("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so the windows close from the event loop after the menu action has returned, not in
    // the middle of its handling.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows, Qt::QueuedConnection);
}

// Show events come again, for example after a minimised window is restored, so the flag limits the
// task to once per window. It is set first because the coroutine starts running inside this call.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!startupTaskStarted_) {
        startupTaskStarted_ = true;
        runStartupTask();
    }
}

// The caller drops the returned task; a QCoro task starts at once and runs on without its handle.
QCoro::Task<> MainWindow::runStartupTask() {
    // The task belongs to the window: once it is closed, the second step no longer starts.
    const QPointer<MainWindow> self(this);
    // Taken before the first suspension: after a co_await the window may be gone, so shell_ must
    // not be read again. The guard turns null when the window is destroyed.
    app::AppState& state = shell_.state();
    co_await state.checkHealth();
    if (!self) {
        co_return;
    }
    co_await state.validateStoredRepositoryAuthorizations();
    if (self) {
        emit self->startupTaskFinished();
    }
}

} // namespace qm::shell
