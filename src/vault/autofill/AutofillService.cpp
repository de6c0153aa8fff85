#include "vault/autofill/AutofillService.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace qm::vault {

namespace {

// Never the text being filled: window ids, process ids and outcomes only.
void logLine(const std::string& line) {
    std::cout << "[Autofill] " << line << std::endl;
}

bool processRunning(std::int64_t pid) {
    if (pid <= 0) {
        // Unknown owner: the check of the active window right before the key press decides.
        return true;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

struct AutofillService::PendingRestore {
    ClipboardSnapshot kept;
    QString secret;
    // The secret's data while the clipboard holds it.
    QPointer<SecretMimeData> data;
    // Restored already, or handed on to a later fill.
    bool settled = false;
    // A later fill started before this one's key press: this one sends no keys.
    bool superseded = false;
};

AutofillService& AutofillService::shared() {
    static QPointer<AutofillService> instance;
    if (instance.isNull()) {
        auto* application = QCoreApplication::instance();
        // Owned by the application object, so it goes before the clipboard it uses.
        instance = new AutofillService([] { return std::make_unique<desktop::DesktopSession>(); },
                                       *QGuiApplication::clipboard(), application);
    }
    return *instance;
}

AutofillService::AutofillService(SessionFactory connect, QClipboard& clipboard, QObject* parent)
    : QObject(parent)
    , connect_(std::move(connect))
    , clipboard_(clipboard) {
    // A restore still waiting when the application quits happens now: what the clipboard holds
    // at exit is handed to the clipboard manager, which must never get the secret.
    if (const auto* application = QCoreApplication::instance(); application != nullptr) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (const auto pending = pending_) {
                restoreClipboard(pending);
            }
        });
    }
}

AutofillService::~AutofillService() = default;

desktop::DesktopSession* AutofillService::session() {
    if (session_) {
        return session_.get();
    }
    try {
        session_ = connect_();
    } catch (const desktop::DesktopUnavailable& unavailable) {
        logLine(std::string("desktop_unavailable reason=") +
                std::to_string(static_cast<int>(unavailable.reason())));
        return nullptr;
    }
    if (trackingStarted_ && !startWatching()) {
        return nullptr;
    }
    return session_.get();
}

void AutofillService::dropSession() {
    notifier_.reset();
    session_.reset();
    logLine("desktop_session_lost");
}

bool AutofillService::startWatching() {
    try {
        session_->watchActiveWindow();
        notifier_ =
            std::make_unique<QSocketNotifier>(session_->fileDescriptor(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this,
                &AutofillService::takeActiveWindowChanges);
        return true;
    } catch (const desktop::DesktopUnavailable&) {
        dropSession();
        return false;
    }
}

void AutofillService::startTracking() {
    if (trackingStarted_) {
        return;
    }
    trackingStarted_ = true;
    if (session_) {
        // A session opened by an earlier fill starts watching now.
        startWatching();
        return;
    }
    session();
}

void AutofillService::takeActiveWindowChanges() {
    if (!session_) {
        return;
    }
    try {
        for (const auto& window : session_->takeActiveWindowChanges()) {
            recordTarget(window);
        }
    } catch (const desktop::DesktopUnavailable&) {
        dropSession();
    }
}

void AutofillService::recordTarget(const desktop::WindowInfo& window) {
    // Only another application's own windows: never ours (the Vault screen itself), nor those of
    // another instance of this application (Qt names every window's WM_CLASS class after the
    // application), nor the desktop, a panel, a menu or a tooltip.
    const bool ours =
        window.pid == static_cast<std::int64_t>(::getpid()) ||
        (!window.applicationName.empty() &&
         QString::fromStdString(window.applicationName) == QCoreApplication::applicationName());
    if (ours || !window.applicationWindow) {
        logLine("ignored window=" + std::to_string(window.window) + " own=" + (ours ? "1" : "0"));
        return;
    }
    target_ = Target{window.window, window.pid};
    targetPid_ = static_cast<std::int32_t>(window.pid);
    targetAppName_ = window.applicationName.empty()
                         ? std::nullopt
                         : std::optional<QString>(QString::fromStdString(window.applicationName));
    logLine("target window=" + std::to_string(window.window) +
            " pid=" + std::to_string(window.pid));
    emit targetChanged();
}

void AutofillService::fill(const QString& text, std::function<void(AutofillResult)> done) {
    if (text.trimmed().isEmpty()) {
        done(AutofillResult::noTarget());
        return;
    }
    auto* desktop = session();
    if (desktop == nullptr || !desktop->canSynthesizeInput()) {
        done(AutofillResult::needsAccessibility());
        return;
    }
    if (!target_ || !processRunning(target_->pid)) {
        done(AutofillResult::noTarget());
        return;
    }
    const Target target = *target_;
    const QString displayName = targetAppName_.value_or(QStringLiteral("target app"));

    auto pending = std::make_shared<PendingRestore>();
    if (pending_ && !pending_->settled) {
        // What the clipboard held before the earlier fill, never that fill's own secret.
        pending->kept = pending_->kept;
        pending_->settled = true;
        pending_->superseded = true;
    } else {
        pending->kept = ClipboardSnapshot::take(clipboard_);
    }
    pending->secret = text;
    pending_ = pending;
    pending->data = putSecretOnClipboard(clipboard_, text);

    try {
        desktop->activate(target.window, std::chrono::milliseconds(0));
    } catch (const desktop::DesktopUnavailable&) {
        dropSession();
    }
    QTimer::singleShot(pasteDelayMs, this, [this, pending, target, displayName, done] {
        pasteIfStillTarget(pending, target, displayName, done);
    });
    const auto latest =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(latestRestoreMs);
    QTimer::singleShot(restoreDelayMs, this,
                       [this, pending, latest] { restoreOnceRead(pending, latest); });
}

void AutofillService::restoreOnceRead(const std::shared_ptr<PendingRestore>& pending,
                                      std::chrono::steady_clock::time_point latest) {
    // Put back now, the target's request for the secret still to come, it would paste the
    // earlier contents, or nothing.
    const SecretMimeData* data = pending->data.data();
    if (!pending->settled && data != nullptr && data->armed() && !data->handedOut() &&
        std::chrono::steady_clock::now() < latest) {
        QTimer::singleShot(50, this, [this, pending, latest] { restoreOnceRead(pending, latest); });
        return;
    }
    restoreClipboard(pending);
}

void AutofillService::pasteIfStillTarget(const std::shared_ptr<PendingRestore>& pending,
                                         Target target, const QString& displayName,
                                         const std::function<void(AutofillResult)>& done) {
    bool sent = false;
    if (!pending->superseded) {
        try {
            auto* desktop = session();
            const auto active = desktop != nullptr ? desktop->activeWindow() : std::nullopt;
            // The very window remembered, still owned by the same process: anything else in
            // front would receive the secret. And the clipboard must still hold it, or the
            // keys would paste something else.
            if (active && active->window == target.window && active->pid == target.pid &&
                clipboardHoldsSecret(clipboard_, pending->secret)) {
                desktop->sendPasteKeys();
                sent = true;
                if (SecretMimeData* data = pending->data.data(); data != nullptr) {
                    data->arm();
                }
            }
        } catch (const desktop::DesktopUnavailable&) {
            dropSession();
        }
    }
    logLine(std::string("fill outcome=") + (sent ? "pasted" : "called_off") +
            " window=" + std::to_string(target.window));
    if (!sent) {
        restoreClipboard(pending);
        done(AutofillResult::targetLost(displayName.toStdString()));
        return;
    }
    done(AutofillResult::filled(displayName.toStdString()));
}

void AutofillService::restoreClipboard(const std::shared_ptr<PendingRestore>& pending) {
    if (pending->settled) {
        return;
    }
    pending->settled = true;
    if (pending_ == pending) {
        pending_.reset();
    }
    // Whatever the user copied meanwhile stays.
    if (clipboardHoldsSecret(clipboard_, pending->secret)) {
        pending->kept.restore(clipboard_);
    }
}

} // namespace qm::vault
