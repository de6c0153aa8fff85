#include "platform/desktop/Desktop.hpp"

#include "platform/desktop/PropertyText.hpp"
#include "platform/files/UniqueDescriptor.hpp"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ranges>
#include <span>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qm::desktop {
namespace {

// xcb hands over replies, events and errors as malloc'ed blocks that the caller must release with
// free().
struct FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Long enough for any title a person reads; longer values are cut there.
constexpr std::uint32_t maximumPropertyLongs = 4096;

// These are keysyms, not keycodes: which key carries them depends on the keyboard mapping, so
// pasteKeycodes() looks them up.
constexpr xcb_keysym_t keysymControlLeft = 0xFFE3;
constexpr xcb_keysym_t keysymControlRight = 0xFFE4;
constexpr xcb_keysym_t keysymLowerV = 0x0076;

// An unset variable and an empty one look the same to callers.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string{value};
}

std::string quoted(const std::string& displayName) {
    return "\"" + displayName + "\"";
}

DesktopUnavailable connectionLost(const std::string& displayName) {
    return {UnavailableReason::ConnectionLost,
            "The connection to the X11 display " + quoted(displayName) + " was lost."};
}

// The view points into the reply, so it is valid only while the reply lives. A failed request, an
// absent property and one that is not made of 8-bit items all read as empty.
std::string_view propertyBytes(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->type == XCB_NONE || reply->format != 8) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply))};
}

// Like propertyBytes(), but for 32-bit items such as window ids, atoms and pids. xcb reports the
// length in bytes, so 12 bytes give 3 items.
std::span<const std::uint32_t> propertyCardinals(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->type == XCB_NONE || reply->format != 32) {
        return {};
    }
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4U;
    return {static_cast<const std::uint32_t*>(xcb_get_property_value(reply)), count};
}

bool contains(std::span<const std::uint32_t> values, std::uint32_t wanted) {
    return std::ranges::find(values, wanted) != values.end();
}

// What one top-level window says about itself, read in one batch of requests.
struct WindowFacts {
    WindowInfo info;
    // True only if the window and all its ancestors are mapped; another window may still cover it.
    bool viewable = false;
    // Set by the window manager, typically for a minimized window.
    bool hidden = false;
    // The desktop background or a dock or panel, which onScreenWindows() leaves out.
    bool desktopElement = false;
};

} // namespace

DesktopUnavailable::DesktopUnavailable(UnavailableReason reason, const std::string& text)
    : std::runtime_error(text)
    , reason_(reason) {}

// With both variables set the answer is false: an X11 display is on offer inside the Wayland
// session, and displayFromEnvironment() uses it.
bool isPureWaylandSession() {
    return !environmentValue("WAYLAND_DISPLAY").empty() && environmentValue("DISPLAY").empty();
}

class DesktopSession::Connection {
public:
    // The destructor does not run when a constructor throws, so each failing step here calls
    // xcb_disconnect() itself before throwing.
    explicit Connection(std::string displayName)
        : displayName_(std::move(displayName)) {
        int screenNumber = 0;
        connection_ = xcb_connect(displayName_.c_str(), &screenNumber);
        // xcb_connect() never returns null. A failed attempt gives a connection object in an error
        // state, which still has to be released.
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            throw DesktopUnavailable(UnavailableReason::ConnectionFailed,
                                     "Could not connect to the X11 display " +
                                         quoted(displayName_) +
                                         ": the X server is not running or refused the "
                                         "connection.");
        }
        screenNumber_ = screenNumber;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // xcb offers the screens only through an iterator. For display ":0.1" the screen number is
        // 1, so one step is taken; running out of screens means that the number does not exist.
        for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0 || screens.data == nullptr) {
            xcb_disconnect(connection_);
            throw DesktopUnavailable(UnavailableReason::ConnectionFailed,
                                     "The X11 display " + quoted(displayName_) +
                                         " has no such screen.");
        }
        root_ = screens.data->root;

        // The extension queries and the atom requests go out before any of their replies is
        // awaited, which saves round trips.
        xcb_prefetch_extension_data(connection_, &xcb_test_id);
        xcb_prefetch_extension_data(connection_, &xcb_res_id);
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
        if (xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) == 0) {
            xcb_disconnect(connection_);
            throw connectionLost(displayName_);
        }
        ewmhReady_ = true;
        // Extension data belongs to xcb's own cache, so these pointers stay raw and must not be
        // freed.
        const xcb_query_extension_reply_t* xtest =
            xcb_get_extension_data(connection_, &xcb_test_id);
        hasXTest_ = xtest != nullptr && xtest->present != 0;
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
        if (res != nullptr && res->present != 0) {
            // States the version this client speaks and learns the server's. Asking for client ids
            // needs version 1.2 or later: 1.0 leaves hasClientIds_ false, 2.0 sets it.
            const Reply<xcb_res_query_version_reply_t> version(xcb_res_query_version_reply(
                connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
            hasClientIds_ =
                version != nullptr && (version->server_major > 1 ||
                                       (version->server_major == 1 && version->server_minor >= 2));
        }
    }

    ~Connection() {
        if (ewmhReady_) {
            xcb_ewmh_connection_wipe(&ewmh_);
        }
        xcb_disconnect(connection_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& displayName() const { return displayName_; }
    bool canSynthesizeInput() const { return hasXTest_; }

    // Returns windows front to back when the stacking list is available. If that list is absent or
    // empty, the plain client list serves instead, and the order is then newest first.
    std::vector<WindowInfo> onScreenWindows() {
        std::vector<xcb_window_t> clients = readWindowList(ewmh_._NET_CLIENT_LIST_STACKING);
        if (clients.empty()) {
            clients = readWindowList(ewmh_._NET_CLIENT_LIST);
        }
        std::ranges::reverse(clients); // both lists run oldest or bottom-most first
        std::vector<WindowInfo> windows;
        for (std::optional<WindowFacts>& facts : describe(clients)) {
            // A window destroyed since the list was read has no facts and is skipped like the
            // filtered ones.
            if (facts && facts->viewable && !facts->hidden && !facts->desktopElement) {
                windows.push_back(std::move(facts->info));
            }
        }
        keepEventsForWatcher();
        return windows;
    }

    std::optional<WindowInfo> activeWindow() {
        std::optional<WindowInfo> active;
        // XCB_NONE means that no window is active or that the window manager does not publish one;
        // the result is then empty.
        if (const xcb_window_t window = readActiveWindow(); window != XCB_NONE) {
            const xcb_window_t windows[] = {window};
            // One id in gives exactly one entry out, so front() is valid. It is moved out before
            // the temporary vector dies.
            if (std::optional<WindowFacts> facts = std::move(describe(windows).front())) {
                active = std::move(facts->info);
            }
        }
        keepEventsForWatcher();
        return active;
    }

    // Asks the window manager to activate the window and polls until it has done so or the time is
    // up. The manager may ignore the request, so only the property it publishes counts as success.
    // The property is read before the deadline is tested, so a timeout of 0 still gets one check.
    bool activate(std::uint32_t window, std::chrono::milliseconds timeout) {
        // Window managers compare this time with the last user activity and may refuse a request
        // that looks old, so a current server time is fetched first.
        const xcb_timestamp_t timestamp = serverTime();
        xcb_ewmh_request_change_active_window(
            &ewmh_, screenNumber_, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, timestamp, XCB_NONE);
        // xcb buffers requests; this sends the message now instead of with the next read.
        xcb_flush(connection_);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool active = false;
        for (;;) {
            active = readActiveWindow() == window;
            if (active || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        keepEventsForWatcher();
        return active;
    }

    // Sends Control+V through XTest to whichever window has the keyboard focus, so the target must
    // be activated beforehand. It returns once the server has processed the strokes, not once the
    // application has pasted.
    void sendPasteKeys() {
        if (!hasXTest_) {
            throw DesktopUnavailable(UnavailableReason::NoInputSynthesis,
                                     "The X11 display " + quoted(displayName_) +
                                         " does not offer the XTest extension, so the paste "
                                         "keys cannot be sent to other applications.");
        }
        const auto [control, letterV] = pasteKeycodes();
        // Control must be down around the whole V stroke, or the application would receive a plain
        // letter.
        const std::pair<std::uint8_t, xcb_keycode_t> strokes[] = {
            {XCB_KEY_PRESS, control},
            {XCB_KEY_PRESS, letterV},
            {XCB_KEY_RELEASE, letterV},
            {XCB_KEY_RELEASE, control},
        };
        std::vector<xcb_void_cookie_t> cookies;
        for (const auto& [type, keycode] : strokes) {
            // The time argument of this request is a delay, and XCB_CURRENT_TIME is 0, so the
            // strokes follow one another without a pause.
            cookies.push_back(xcb_test_fake_input_checked(connection_, type, keycode,
                                                          XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
        }
        // All four requests are queued before the first check, which flushes them and waits for
        // the server's verdict.
        for (const xcb_void_cookie_t cookie : cookies) {
            if (const Reply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)}) {
                throw DesktopUnavailable(UnavailableReason::NoInputSynthesis,
                                         "The X11 display " + quoted(displayName_) +
                                             " refused the synthesized paste keys.");
            }
        }
        // A lost connection does not show as an error reply above, so it is tested separately.
        throwIfBroken();
        keepEventsForWatcher();
    }

    void watchActiveWindow() {
        if (watching_) {
            return;
        }
        // Property changes on the root window are the only events asked for there, and the active
        // window is one of those properties.
        const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, mask);
        // Non-blocking, because takeActiveWindowChanges() reads it until it is empty and must not
        // hang on the last read.
        wakeup_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        poller_.reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!wakeup_ || !poller_) {
            throw std::system_error(errno, std::generic_category(), "active-window watcher");
        }
        // An epoll descriptor can itself be polled. The caller waits on this one, and it becomes
        // readable for new data on the X11 socket as well as for a wakeup about events already
        // queued in memory.
        for (const int fd : {xcb_get_file_descriptor(connection_), wakeup_.get()}) {
            epoll_event interest{};
            interest.events = EPOLLIN;
            interest.data.fd = fd;
            if (::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd, &interest) != 0) {
                throw std::system_error(errno, std::generic_category(), "active-window watcher");
            }
        }
        // Set before the read below, since noteEvent() ignores events while it is false. A change
        // that arrives together with that reply is then noted; if it led to the window just read,
        // takeActiveWindowChanges() drops it as no change.
        watching_ = true;
        lastActive_ = readActiveWindow(); // also makes sure the server has the event mask
        keepEventsForWatcher();
    }

    // Gives -1 until watchActiveWindow() has succeeded. The session keeps ownership, so the caller
    // must not close it.
    int fileDescriptor() const { return watching_ ? poller_.get() : -1; }

    // Collects the windows that became active since the last call, without waiting for new events.
    // Events only say that something changed, and the property is read for its current value, so
    // quick switches merge: going from A to B and back to A before this call yields nothing.
    std::vector<WindowInfo> takeActiveWindowChanges() {
        std::vector<WindowInfo> changes;
        if (!watching_) {
            return changes;
        }
        std::uint64_t count = 0;
        // The first read resets the counter and the next fails with EAGAIN, which ends the loop.
        // Nothing is lost by this, as changePending_ remembers the change itself.
        while (::read(wakeup_.get(), &count, sizeof count) > 0) {
        }
        // Reading the property and describing the window may queue more events, so the loop goes
        // round until a full poll leaves no change pending.
        for (;;) {
            while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                noteEvent(*event);
            }
            // xcb_poll_for_event() returns null both when nothing is there and when the connection
            // has broken; this tells them apart.
            throwIfBroken();
            if (!changePending_) {
                break;
            }
            changePending_ = false;
            const xcb_window_t window = readActiveWindow();
            if (window == lastActive_) {
                continue;
            }
            // Stored even when no window is active. If A loses activity and a call sees that, A is
            // reported again when it returns.
            lastActive_ = window;
            if (window != XCB_NONE) {
                const xcb_window_t windows[] = {window};
                if (std::optional<WindowFacts> facts = std::move(describe(windows).front())) {
                    changes.push_back(std::move(facts->info));
                }
            }
        }
        return changes;
    }

private:
    // xcb's reply functions return null on a lost connection just as they do on an ordinary error,
    // so readers call this before they take null for "no value".
    void throwIfBroken() const {
        if (xcb_connection_has_error(connection_) != 0) {
            throw connectionLost(displayName_);
        }
    }

    // Null when the request failed, for instance because the window is gone. The property helpers
    // accept that and give an empty result.
    Reply<xcb_get_property_reply_t> getProperty(xcb_get_property_cookie_t cookie) const {
        return Reply<xcb_get_property_reply_t>(
            xcb_get_property_reply(connection_, cookie, nullptr));
    }

    // Reads without deleting the property, from its start. The length counts 32-bit units, so at
    // most 4096 * 4 = 16384 bytes come back, or 4096 ids of a window list.
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property) const {
        return xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                maximumPropertyLongs);
    }

    std::vector<xcb_window_t> readWindowList(xcb_atom_t property) {
        const auto reply = getProperty(requestProperty(root_, property));
        throwIfBroken();
        const std::span<const std::uint32_t> ids = propertyCardinals(reply.get());
        return {ids.begin(), ids.end()};
    }

    xcb_window_t readActiveWindow() {
        const auto reply = getProperty(requestProperty(root_, ewmh_._NET_ACTIVE_WINDOW));
        throwIfBroken();
        const std::span<const std::uint32_t> ids = propertyCardinals(reply.get());
        return ids.empty() ? XCB_NONE : ids.front();
    }

    std::string decodeText(const xcb_get_property_reply_t* reply) const {
        const std::string_view bytes = propertyBytes(reply);
        // The property's own type decides the decoding, because clients store titles in more than
        // one encoding.
        if (reply != nullptr && reply->type == ewmh_.UTF8_STRING) {
            return sanitizedUtf8(bytes);
        }
        // STRING is Latin-1; COMPOUND_TEXT starts out as Latin-1 too, which is as far as a
        // title needs to be read.
        return latin1ToUtf8(bytes);
    }

    // Facts for each window, in order; none for a window that has gone meanwhile. All
    // requests go out before the first reply is read, so a long list costs one round trip.
    std::vector<std::optional<WindowFacts>> describe(std::span<const xcb_window_t> windows) {
        struct Requests {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t state, type, netName, name, wmClass, pid;
        };
        std::vector<Requests> requests;
        requests.reserve(windows.size());
        for (const xcb_window_t window : windows) {
            requests.push_back({xcb_get_window_attributes(connection_, window),
                                requestProperty(window, ewmh_._NET_WM_STATE),
                                requestProperty(window, ewmh_._NET_WM_WINDOW_TYPE),
                                requestProperty(window, ewmh_._NET_WM_NAME),
                                requestProperty(window, XCB_ATOM_WM_NAME),
                                requestProperty(window, XCB_ATOM_WM_CLASS),
                                requestProperty(window, ewmh_._NET_WM_PID)});
        }
        std::vector<std::optional<WindowFacts>> described(windows.size());
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const Requests& request = requests[index];
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_, request.attributes, nullptr));
            const auto state = getProperty(request.state);
            const auto type = getProperty(request.type);
            const auto netName = getProperty(request.netName);
            const auto name = getProperty(request.name);
            const auto wmClass = getProperty(request.wmClass);
            const auto pid = getProperty(request.pid);
            if (!attributes) {
                continue; // destroyed since the list was read
            }
            WindowFacts facts;
            facts.info.window = windows[index];
            facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            facts.hidden = contains(propertyCardinals(state.get()), ewmh_._NET_WM_STATE_HIDDEN);
            const std::span<const std::uint32_t> types = propertyCardinals(type.get());
            facts.desktopElement = contains(types, ewmh_._NET_WM_WINDOW_TYPE_DESKTOP) ||
                                   contains(types, ewmh_._NET_WM_WINDOW_TYPE_DOCK);
            facts.info.applicationWindow = isApplicationWindowType(types);
            facts.info.title = propertyBytes(netName.get()).empty() ? decodeText(name.get())
                                                                    : decodeText(netName.get());
            auto [instance, applicationClass] = splitWmClass(propertyBytes(wmClass.get()));
            facts.info.instanceName = std::move(instance);
            facts.info.applicationName = std::move(applicationClass);
            if (const std::span<const std::uint32_t> pids = propertyCardinals(pid.get());
                !pids.empty()) {
                facts.info.pid = pids.front();
            }
            described[index] = std::move(facts);
        }
        throwIfBroken();
        fillPidsFromServer(described);
        return described;
    }

    // The list is in order of preference: the first type of the standard set decides; one
    // without any (none, or only another desktop's own types) is a normal window.
    bool isApplicationWindowType(std::span<const std::uint32_t> types) const {
        const xcb_atom_t application[] = {ewmh_._NET_WM_WINDOW_TYPE_NORMAL,
                                          ewmh_._NET_WM_WINDOW_TYPE_DIALOG};
        const xcb_atom_t other[] = {
            ewmh_._NET_WM_WINDOW_TYPE_DESKTOP,       ewmh_._NET_WM_WINDOW_TYPE_DOCK,
            ewmh_._NET_WM_WINDOW_TYPE_TOOLBAR,       ewmh_._NET_WM_WINDOW_TYPE_MENU,
            ewmh_._NET_WM_WINDOW_TYPE_UTILITY,       ewmh_._NET_WM_WINDOW_TYPE_SPLASH,
            ewmh_._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, ewmh_._NET_WM_WINDOW_TYPE_POPUP_MENU,
            ewmh_._NET_WM_WINDOW_TYPE_TOOLTIP,       ewmh_._NET_WM_WINDOW_TYPE_NOTIFICATION,
            ewmh_._NET_WM_WINDOW_TYPE_COMBO,         ewmh_._NET_WM_WINDOW_TYPE_DND};
        for (const std::uint32_t type : types) {
            if (std::ranges::find(application, type) != std::end(application)) {
                return true;
            }
            if (std::ranges::find(other, type) != std::end(other)) {
                return false;
            }
        }
        return true;
    }

    // The server knows the pid of each local client; asked for windows without _NET_WM_PID.
    void fillPidsFromServer(std::vector<std::optional<WindowFacts>>& described) {
        if (!hasClientIds_) {
            return;
        }
        // Holds pointers into `described`, which must not grow or move until the second loop is
        // done. As in describe(), all requests leave before the first reply is read.
        std::vector<std::pair<WindowFacts*, xcb_res_query_client_ids_cookie_t>> asked;
        for (std::optional<WindowFacts>& facts : described) {
            if (facts && facts->info.pid == 0) {
                const xcb_res_client_id_spec_t spec{facts->info.window,
                                                    XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                asked.emplace_back(&*facts, xcb_res_query_client_ids(connection_, 1, &spec));
            }
        }
        for (const auto& [facts, cookie] : asked) {
            const Reply<xcb_res_query_client_ids_reply_t> reply(
                xcb_res_query_client_ids_reply(connection_, cookie, nullptr));
            if (!reply) {
                continue;
            }
            for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
                 xcb_res_client_id_value_next(&ids)) {
                // One answer may hold several kinds of id, and a pid entry may come without a
                // value, so both are tested before the value is read.
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                    xcb_res_client_id_value_value_length(ids.data) >= 1) {
                    facts->info.pid = *xcb_res_client_id_value_value(ids.data);
                    break;
                }
            }
        }
        throwIfBroken();
    }

    // A server timestamp for "now": the time of a property change on a window of our own.
    xcb_timestamp_t serverTime() {
        if (clockWindow_ == XCB_NONE) {
            clockWindow_ = xcb_generate_id(connection_);
            const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
            xcb_create_window(connection_, 0, clockWindow_, root_, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                              mask);
        }
        // Appending zero bytes leaves the property as it is, yet the server still sends a change
        // event carrying its current time.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clockWindow_, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection_);
        for (;;) {
            const Reply<xcb_generic_event_t> event{xcb_wait_for_event(connection_)};
            if (!event) {
                throw connectionLost(displayName_);
            }
            // The top bit only marks an event sent by another client, so it is masked off to get
            // the type.
            if ((event->response_type & 0x7FU) == XCB_PROPERTY_NOTIFY) {
                const auto* notify =
                    reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (notify->window == clockWindow_) {
                    return notify->time;
                }
            }
            // Other events taken off the queue on the way are passed on here, or a watcher would
            // miss a change of the active window.
            noteEvent(*event);
        }
    }

    // Finds the keys for Control and V in the server's current mapping, as their codes differ
    // between layouts. An unmodified V key is preferred; a key with the letter in another column
    // is the fallback.
    std::pair<xcb_keycode_t, xcb_keycode_t> pasteKeycodes() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_keycode_t first = setup->min_keycode;
        // Keycodes are 8 to 255 at the widest, giving 248, which fits the byte that the request
        // takes.
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
        const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr));
        throwIfBroken();
        xcb_keycode_t control = 0;
        xcb_keycode_t letterV = 0;
        xcb_keycode_t letterVShifted = 0;
        if (mapping && mapping->keysyms_per_keycode > 0) {
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
            const auto perKeycode = static_cast<std::size_t>(mapping->keysyms_per_keycode);
            const auto total =
                static_cast<std::size_t>(xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
            for (std::size_t index = 0; index < total; ++index) {
                // The table lists perKeycode keysyms for each key in turn. With first key 8 and 7
                // per key, index 15 is key 8 + 15 / 7 = 10, column 15 % 7 = 1, and only column 0
                // is the key without modifiers.
                const auto keycode = static_cast<xcb_keycode_t>(first + index / perKeycode);
                const bool unshifted = index % perKeycode == 0;
                const xcb_keysym_t keysym = keysyms[index];
                if (control == 0 && (keysym == keysymControlLeft || keysym == keysymControlRight)) {
                    control = keycode;
                } else if (keysym == keysymLowerV && unshifted && letterV == 0) {
                    letterV = keycode;
                } else if (keysym == keysymLowerV && letterVShifted == 0) {
                    letterVShifted = keycode;
                }
            }
        }
        if (letterV == 0) {
            letterV = letterVShifted;
        }
        if (control == 0 || letterV == 0) {
            throw DesktopUnavailable(UnavailableReason::NoInputSynthesis,
                                     "The keyboard of the X11 display " + quoted(displayName_) +
                                         " has no Control or V key for the paste keys.");
        }
        return {control, letterV};
    }

    bool isActiveWindowChange(const xcb_generic_event_t& event) const {
        if ((event.response_type & 0x7FU) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return notify.window == root_ && notify.atom == ewmh_._NET_ACTIVE_WINDOW;
    }

    // Keeps only the fact of a change, not the event, so many events cost one flag. Errors of
    // unchecked requests also arrive this way, with type 0, and are ignored.
    void noteEvent(const xcb_generic_event_t& event) {
        if (watching_ && isActiveWindowChange(event)) {
            changePending_ = true;
        }
    }

    // Replies read by a call may have pulled events off the socket into xcb's queue, where
    // the socket no longer shows them; take them out and wake the watcher's descriptor.
    // Without a watcher they are dropped, so the queue cannot grow.
    void keepEventsForWatcher() {
        // Looks only at events already in memory. Those still on the socket keep it readable and
        // need no wakeup.
        while (const Reply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_)}) {
            noteEvent(*event);
        }
        if (watching_ && changePending_) {
            const std::uint64_t one = 1;
            // The result can be ignored: a write fails here when the counter is full, and a full
            // counter is readable anyway.
            [[maybe_unused]] const ssize_t written = ::write(wakeup_.get(), &one, sizeof one);
        }
    }

    std::string displayName_;
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    bool hasXTest_ = false;
    bool hasClientIds_ = false;
    // Created by the first serverTime() call; the server removes it when the connection closes.
    xcb_window_t clockWindow_ = XCB_NONE;

    bool watching_ = false;
    // Set by noteEvent() and cleared only by takeActiveWindowChanges(), so it survives the calls
    // in between.
    bool changePending_ = false;
    // The active window as the watcher last saw it, against which the next reading is compared.
    xcb_window_t lastActive_ = XCB_NONE;
    files::UniqueDescriptor wakeup_;
    files::UniqueDescriptor poller_;
};

namespace {

std::string displayFromEnvironment() {
    std::string display = environmentValue("DISPLAY");
    // DISPLAY is tried first, so the Wayland message appears only when no X11 display is named at
    // all.
    if (!display.empty()) {
        return display;
    }
    if (isPureWaylandSession()) {
        throw DesktopUnavailable(UnavailableReason::PureWayland,
                                 "This is a Wayland session without X11: other applications' "
                                 "windows cannot be seen or controlled, so this is unavailable. "
                                 "It works in an X11 session.");
    }
    throw DesktopUnavailable(UnavailableReason::NoDisplay,
                             "No X11 display is available (DISPLAY is not set), so other "
                             "applications' windows cannot be seen.");
}

} // namespace

// A missing display throws while the argument is evaluated, before any connection is attempted.
DesktopSession::DesktopSession()
    : DesktopSession(displayFromEnvironment()) {}

DesktopSession::DesktopSession(const std::string& displayName)
    : connection_(std::make_unique<Connection>(displayName)) {}

// Defaulted here, where Connection is a complete type, because destroying the owning pointer needs
// its destructor. A moved-from session has no Connection left and can only be destroyed or
// assigned to.
DesktopSession::~DesktopSession() = default;
DesktopSession::DesktopSession(DesktopSession&&) noexcept = default;
DesktopSession& DesktopSession::operator=(DesktopSession&&) noexcept = default;

const std::string& DesktopSession::displayName() const {
    return connection_->displayName();
}
std::vector<WindowInfo> DesktopSession::onScreenWindows() {
    return connection_->onScreenWindows();
}
std::optional<WindowInfo> DesktopSession::activeWindow() {
    return connection_->activeWindow();
}
bool DesktopSession::canSynthesizeInput() const {
    return connection_->canSynthesizeInput();
}
bool DesktopSession::activate(std::uint32_t window, std::chrono::milliseconds timeout) {
    return connection_->activate(window, timeout);
}
void DesktopSession::sendPasteKeys() {
    connection_->sendPasteKeys();
}
void DesktopSession::watchActiveWindow() {
    connection_->watchActiveWindow();
}
int DesktopSession::fileDescriptor() const {
    return connection_->fileDescriptor();
}
std::vector<WindowInfo> DesktopSession::takeActiveWindowChanges() {
    return connection_->takeActiveWindowChanges();
}

} // namespace qm::desktop
