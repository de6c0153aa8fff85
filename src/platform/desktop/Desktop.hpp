#pragma once

// The X11 desktop as other applications see it: the on-screen windows with their owner's pid,
// title and class, the active window and its changes, bringing a window to the front, and the
// paste keys (Ctrl+V) sent to whatever window has the focus.
//
// One DesktopSession is one xcb connection; each user (the meeting detector, autofill) keeps
// its own. A session is used from one thread at a time. It works in an X11 session and for X11
// windows under XWayland; under pure Wayland, and whenever no X server can be reached,
// construction throws DesktopUnavailable with a text a user can read.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::desktop {

struct WindowInfo {
    std::uint32_t window = 0;    // the client's top-level X window id
    std::int64_t pid = 0;        // the owning process; 0 when unknown
    std::string title;           // _NET_WM_NAME (UTF-8), else WM_NAME; empty when it has none
    std::string applicationName; // WM_CLASS class, e.g. "zoom", "firefox"; empty when unset
    std::string instanceName;    // WM_CLASS instance
    // An application's own window: _NET_WM_WINDOW_TYPE names normal or dialog as the first type
    // it knows, or names none; not a desktop, dock, toolbar, menu, splash, tooltip and the like.
    bool applicationWindow = true;
    bool operator==(const WindowInfo&) const = default;
};

enum class UnavailableReason {
    NoDisplay,        // DISPLAY is unset or empty and this is no Wayland session either
    PureWayland,      // WAYLAND_DISPLAY set, DISPLAY not: other windows cannot be seen
    ConnectionFailed, // the X server refused the connection or is not running
    ConnectionLost,   // the connection broke while the session was in use
    NoInputSynthesis, // the server lacks XTest, or the keyboard has no key for the paste keys
};

class DesktopUnavailable : public std::runtime_error {
public:
    DesktopUnavailable(UnavailableReason reason, const std::string& text);
    UnavailableReason reason() const noexcept { return reason_; }

private:
    UnavailableReason reason_;
};

// True when WAYLAND_DISPLAY is set (non-empty) and DISPLAY is not: a pure Wayland session in
// which other applications' windows cannot be seen.
bool isPureWaylandSession();

class DesktopSession {
public:
    // Connects to $DISPLAY. Throws DesktopUnavailable (NoDisplay, PureWayland, ConnectionFailed).
    DesktopSession();
    // Connects to the given display name (e.g. ":7"), whatever the environment says.
    // Throws DesktopUnavailable (ConnectionFailed).
    explicit DesktopSession(const std::string& displayName);
    ~DesktopSession();
    DesktopSession(DesktopSession&&) noexcept;
    DesktopSession& operator=(DesktopSession&&) noexcept; // a moved-from session only dies
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& displayName() const;

    // Every call below throws DesktopUnavailable(ConnectionLost) once the connection broke.

    // The managed top-level windows that are on screen: viewable (mapped, on the current
    // desktop), not hidden or minimized, and not desktop elements (desktop or dock type).
    // Front-most first (from _NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST newest first).
    // Empty when no EWMH window manager runs.
    std::vector<WindowInfo> onScreenWindows();

    // The window _NET_ACTIVE_WINDOW names; none when no window is active or it has gone.
    std::optional<WindowInfo> activeWindow();

    // Whether the server offers XTest, so sendPasteKeys can work.
    bool canSynthesizeInput() const;

    // Asks the window manager to make `window` the active window (a pager's request with a
    // current server timestamp), then waits until _NET_ACTIVE_WINDOW names it or `timeout`
    // passes. Returns whether it became active in time.
    bool activate(std::uint32_t window,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    // Presses and releases Ctrl+V through XTest (keycodes from the current keyboard mapping;
    // Control down, V down, V up, Control up), flushed and synced with the server, so the keys
    // have reached the server when it returns. They go to the window that has the focus.
    // Throws DesktopUnavailable(NoInputSynthesis) when XTest is missing or no key gives "v".
    void sendPasteKeys();

    // Active-window changes, for a QSocketNotifier (read) or a poll loop:
    //  - watchActiveWindow() starts watching (PropertyNotify on the root); later calls do nothing.
    //    Throws std::system_error when the descriptors cannot be made.
    //  - fileDescriptor() becomes readable whenever changes may be waiting; it stays valid for
    //    the session's life. It is -1 before watchActiveWindow().
    //  - takeActiveWindowChanges() never waits for a change: it returns the windows that became
    //    active since the last call, oldest first, each as read when its change was taken
    //    (quick changes between two calls may collapse into the latest one). A change to "no
    //    active window" is not listed; the window active when watching began is not listed.
    //    Empty while not watching. Once the connection is lost the descriptor stays readable
    //    and this throws DesktopUnavailable(ConnectionLost): stop listening then.
    // Other calls on this session may read events off the socket; the descriptor still wakes
    // the caller for them, so calling takeActiveWindowChanges() when it is readable suffices.
    void watchActiveWindow();
    int fileDescriptor() const;
    std::vector<WindowInfo> takeActiveWindowChanges();

private:
    class Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace qm::desktop
