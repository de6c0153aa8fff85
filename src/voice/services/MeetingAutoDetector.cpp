/*
 * A timer drives poll, which takes a snapshot from the window source, looks for a meeting in it
 * and stores the detection, the window ids and a status text, with signals along the way. start
 * and stop both raise watch_, the number of the present watch. Work that began under an earlier
 * number can tell by it that its watch has ended.
 */
#include "voice/services/MeetingAutoDetector.hpp"

#include <QMetaObject>

namespace qm::voice {

MeetingAutoDetector::WindowSource desktopWindowSource() {
    // std::function needs a copyable callable, which a captured unique_ptr would prevent. Behind
    // the shared_ptr, copies of the source also use one and the same session.
    auto session = std::make_shared<std::unique_ptr<desktop::DesktopSession>>();
    return [session]() -> DesktopSnapshot {
        try {
            if (!*session) {
                *session = std::make_unique<desktop::DesktopSession>();
            }
            DesktopSnapshot snapshot;
            snapshot.windows = (*session)->onScreenWindows();
            snapshot.active = (*session)->activeWindow();
            return snapshot;
        } catch (const desktop::DesktopUnavailable&) {
            session->reset(); // connect again at the next poll
            throw;
        }
    };
}

MeetingAutoDetector::MeetingAutoDetector(QObject* parent)
    : MeetingAutoDetector(desktopWindowSource(), std::chrono::milliseconds(3000), parent) {}

MeetingAutoDetector::MeetingAutoDetector(WindowSource source,
                                         std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , source_(std::move(source)) {
    timer_.setInterval(pollInterval);
    connect(&timer_, &QTimer::timeout, this, &MeetingAutoDetector::poll);
}

MeetingAutoDetector::~MeetingAutoDetector() = default;

void MeetingAutoDetector::start(std::vector<std::string> appNames, DetectionHandler onDetected) {
    stop();
    setStatus("Watching");
    appNames_ = std::move(appNames);
    onDetected_ = std::move(onDetected);
    timer_.start();
    const std::uint64_t watch = watch_;
    // The first poll follows at once, after start has returned.
    QMetaObject::invokeMethod(
        this,
        [this, watch] {
            // If stop or another start ran before this queued call, watch_ has moved on and the
            // poll is skipped. Two starts in a row thus give one immediate poll, not two.
            if (watch == watch_ && timer_.isActive()) {
                poll();
            }
        },
        Qt::QueuedConnection);
}

void MeetingAutoDetector::stop() {
    ++watch_;
    timer_.stop();
    windowsOnScreen_.reset();
    setDetection(std::nullopt);
    setStatus("Idle");
}

void MeetingAutoDetector::poll() {
    std::optional<MeetingDetection> detection;
    try {
        const DesktopSnapshot snapshot = source_();
        detection = detectMeeting(meetingWindows(snapshot.windows, snapshot.active), appNames_);
        std::vector<std::uint32_t> ids;
        ids.reserve(snapshot.windows.size());
        for (const auto& window : snapshot.windows) {
            ids.push_back(window.window);
        }
        windowsOnScreen_ = std::move(ids);
    } catch (const desktop::DesktopUnavailable& error) {
        windowsOnScreen_.reset();
        setDetection(std::nullopt);
        // Other reasons read like an ordinary poll without a meeting. The timer keeps running in
        // either case, so a later poll can succeed.
        if (error.reason() == desktop::UnavailableReason::PureWayland) {
            setStatus(std::string("Meeting detection is unavailable. ") + error.what());
        } else {
            setStatus("No meeting detected");
        }
        emit polled();
        return;
    }
    const std::uint64_t watch = watch_;
    if (detection) {
        // The handler gets this local copy: the optional is moved away on the next line, and a
        // handler that calls stop clears currentDetection_ while it still holds the reference.
        const MeetingDetection found = *detection;
        setDetection(std::move(detection));
        setStatus("Detected " + found.appName);
        if (onDetected_) {
            onDetected_(found);
        }
    } else {
        setDetection(std::nullopt);
        setStatus("No meeting detected");
    }
    // A handler that called stop has already reset the state, so this poll no longer reports.
    if (watch == watch_) {
        emit polled();
    }
}

void MeetingAutoDetector::setStatus(std::string status) {
    if (status_ != status) {
        status_ = std::move(status);
        emit statusChanged();
    }
}

void MeetingAutoDetector::setDetection(std::optional<MeetingDetection> detection) {
    // Unlike setStatus this does not compare, so the signal is sent at every poll, even when the
    // same meeting is found again.
    currentDetection_ = std::move(detection);
    emit currentDetectionChanged();
}

} // namespace qm::voice
