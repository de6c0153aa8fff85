#pragma once

// Remembers the window of another application that the user last activated, and pastes a text
// into it: the text goes on the clipboard (marked as a secret), the window is asked to come to
// the front, and 0.35 s later, only if that very window (same id, same process) is then the
// active one, Ctrl+V is sent through XTest; the clipboard's earlier contents come back at
// 1.2 s (later, up to 5 s, while the target has not read the text yet), or at once when the
// paste was called off, or when the application quits, and only while the clipboard still holds
// the text put there. Lives on the GUI thread.

#include "platform/desktop/Desktop.hpp"
#include "vault/AutofillResult.hpp"
#include "vault/autofill/ClipboardSecret.hpp"

#include <QClipboard>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qm::vault {

class AutofillService : public QObject {
    Q_OBJECT

public:
    // Opens the desktop session; throws desktop::DesktopUnavailable when there is none.
    using SessionFactory = std::function<std::unique_ptr<desktop::DesktopSession>()>;

    // The application's one service, created on first use (a child of the application object,
    // so it goes with it). Needs a QGuiApplication.
    static AutofillService& shared();

    AutofillService(SessionFactory connect, QClipboard& clipboard, QObject* parent = nullptr);
    ~AutofillService() override;

    // Starts watching active-window changes; later calls do nothing. Never fails: without a
    // desktop session nothing is remembered and a fill reports it.
    void startTracking();

    bool trackingStarted() const { return trackingStarted_; }
    // The remembered window's application name (its WM_CLASS class); absent before any window
    // is remembered, and when it has none.
    const std::optional<QString>& targetAppName() const { return targetAppName_; }
    std::optional<std::int32_t> targetProcessIdentifier() const { return targetPid_; }

    // Pastes `text` into the remembered window; `done` runs once with the outcome (at once for
    // noTarget and needsAccessibility, at the key press otherwise).
    void fill(const QString& text, std::function<void(AutofillResult)> done);

    // Timings of a fill, from its start. The restore waits past 1.2 s while the keys were sent
    // and the target has not read the secret yet (a loaded machine), up to the latest restore.
    static constexpr int pasteDelayMs = 350;
    static constexpr int restoreDelayMs = 1200;
    static constexpr int latestRestoreMs = 5000;

signals:
    void targetChanged();

private:
    struct Target {
        std::uint32_t window = 0;
        std::int64_t pid = 0;
    };
    struct PendingRestore;

    desktop::DesktopSession* session();
    bool startWatching();
    void dropSession();
    void takeActiveWindowChanges();
    void recordTarget(const desktop::WindowInfo& window);
    void pasteIfStillTarget(const std::shared_ptr<PendingRestore>& pending, Target target,
                            const QString& displayName,
                            const std::function<void(AutofillResult)>& done);
    void restoreClipboard(const std::shared_ptr<PendingRestore>& pending);
    void restoreOnceRead(const std::shared_ptr<PendingRestore>& pending,
                         std::chrono::steady_clock::time_point latest);

    SessionFactory connect_;
    QClipboard& clipboard_;
    std::unique_ptr<desktop::DesktopSession> session_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool trackingStarted_ = false;
    std::optional<Target> target_;
    std::optional<QString> targetAppName_;
    std::optional<std::int32_t> targetPid_;
    // The restore still to come of the latest fill; a fill that starts before it keeps what
    // that one kept, never the secret it put there.
    std::shared_ptr<PendingRestore> pending_;
};

} // namespace qm::vault
