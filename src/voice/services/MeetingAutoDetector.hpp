#pragma once

// Watches the windows on screen every 3 s and publishes the best meeting window, handing it to
// the caller's handler at every poll that finds one. The window list comes from the X11 desktop
// (platform/desktop); under pure Wayland, where other applications' windows cannot be listed,
// the status says so instead of reporting no meeting.

#include "platform/desktop/Desktop.hpp"
#include "voice/MeetingDetection.hpp"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::voice {

// One look at the desktop: the on-screen windows and the active one.
struct DesktopSnapshot {
    std::vector<desktop::WindowInfo> windows;
    std::optional<desktop::WindowInfo> active;
};

class MeetingAutoDetector : public QObject {
    Q_OBJECT

public:
    // Takes a snapshot; throws desktop::DesktopUnavailable when the desktop cannot be read.
    using WindowSource = std::function<DesktopSnapshot()>;
    using DetectionHandler = std::function<void(const MeetingDetection&)>;

    // Reads $DISPLAY's windows through one DesktopSession of its own.
    explicit MeetingAutoDetector(QObject* parent = nullptr);
    MeetingAutoDetector(WindowSource source, std::chrono::milliseconds pollInterval,
                        QObject* parent = nullptr);
    ~MeetingAutoDetector() override;

    const std::optional<MeetingDetection>& currentDetection() const { return currentDetection_; }
    const std::string& status() const { return status_; }
    // The X windows on screen at the last poll; none before the first one and when the
    // desktop could not be read.
    const std::optional<std::vector<std::uint32_t>>& windowsOnScreen() const {
        return windowsOnScreen_;
    }

    // Ends any earlier watch, then polls at once and every 3 s.
    void start(std::vector<std::string> appNames, DetectionHandler onDetected);
    // Ends watching, clears the detection, status "Idle".
    void stop();

signals:
    void currentDetectionChanged();
    void statusChanged();
    // After every poll, with or without a detection.
    void polled();

private:
    void poll();
    void setStatus(std::string status);
    void setDetection(std::optional<MeetingDetection> detection);

    WindowSource source_;
    QTimer timer_;
    std::vector<std::string> appNames_;
    DetectionHandler onDetected_;
    std::uint64_t watch_ = 0;
    std::optional<MeetingDetection> currentDetection_;
    std::string status_ = "Idle";
    std::optional<std::vector<std::uint32_t>> windowsOnScreen_;
};

// The default window source: a DesktopSession made on first use and made again after a failure.
MeetingAutoDetector::WindowSource desktopWindowSource();

} // namespace qm::voice
