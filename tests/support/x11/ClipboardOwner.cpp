/*
 * Takes the clipboard of an X display for a hidden window and serves one fixed text from a
 * background thread. The constructor resolves the atoms, claims the selection and starts the
 * thread last; serve() then blocks on the connection and passes selection requests to answer(),
 * which writes a property on the requesting window and notifies it. The destructor sends a stop
 * message through the X server back to the same connection and joins the thread.
 */
#include "support/x11/ClipboardOwner.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qm::testing {
namespace {

struct FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

} // namespace

ClipboardOwner::ClipboardOwner(const std::string& display, std::string text)
    : client_(display)
    , text_(std::move(text)) {
    xcb_connection_t* const connection = client_.connection();
    clipboard_ = client_.atom("CLIPBOARD");
    targets_ = client_.atom("TARGETS");
    utf8_ = client_.atom("UTF8_STRING");
    textTarget_ = client_.atom("TEXT");
    plainUtf8_ = client_.atom("text/plain;charset=utf-8");
    stop_ = client_.atom("_QM_CLIPBOARD_OWNER_STOP");
    owner_ = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner_, client_.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, owner_, clipboard_, XCB_CURRENT_TIME);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard_),
                                      nullptr));
    // Claiming a selection has no reply of its own, so the server is asked who owns it now.
    if (!reply || reply->owner != owner_) {
        throw std::runtime_error("the X server did not grant the CLIPBOARD selection");
    }
    // Started last, since the thread reads the atoms, the window id and the text without a lock;
    // none of them changes afterwards.
    server_ = std::thread([this] { serve(); });
}

ClipboardOwner::~ClipboardOwner() {
    // A message to our own window wakes the thread, which then ends.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = owner_;
    message.type = stop_;
    client_.sendEvent(owner_, XCB_EVENT_MASK_NO_EVENT, message);
    // xcb only queues the request; if it stayed unsent, the thread would keep waiting and join()
    // would not return.
    xcb_flush(client_.connection());
    server_.join();
}

void ClipboardOwner::serve() {
    for (;;) {
        const std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(
            xcb_wait_for_event(client_.connection()));
        if (!event) {
            return; // the connection broke
        }
        // The server sets the top bit on events sent by clients, the stop message among them: 161
        // & 127 gives 33, which is XCB_CLIENT_MESSAGE.
        switch (event->response_type & 0x7FU) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
            break;
        case XCB_CLIENT_MESSAGE:
            if (reinterpret_cast<const xcb_client_message_event_t*>(event.get())->type == stop_) {
                return;
            }
            break;
        // A SelectionClear, sent when another client takes the clipboard, also ends here: the
        // thread stays until the stop message.
        default:
            break;
        }
    }
}

void ClipboardOwner::answer(const xcb_selection_request_event_t& request) {
    xcb_connection_t* const connection = client_.connection();
    // Old clients leave the property None; the target itself is then the property to use.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    bool delivered = true;
    if (request.selection != clipboard_) {
        delivered = false;
    } else if (request.target == targets_) {
        const std::vector<xcb_atom_t> offered{targets_, utf8_, XCB_ATOM_STRING, textTarget_,
                                              plainUtf8_};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()),
                            offered.data());
    } else if (request.target == utf8_ || request.target == XCB_ATOM_STRING ||
               request.target == textTarget_ || request.target == plainUtf8_) {
        // STRING is Latin-1; the tests' texts are ASCII, for which the bytes are the same.
        const xcb_atom_t type = request.target == textTarget_ ? utf8_ : request.target;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                            static_cast<std::uint32_t>(text_.size()), text_.data());
        // Counted before the notification goes out, so a test that has seen the paste also sees
        // the new count. TARGETS requests are not counted.
        ++served_;
    } else {
        delivered = false;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    // None tells the requestor that the conversion was refused.
    notify.property = delivered ? property : XCB_NONE;
    client_.sendEvent(request.requestor, XCB_EVENT_MASK_NO_EVENT, notify);
    xcb_flush(connection);
}

} // namespace qm::testing
