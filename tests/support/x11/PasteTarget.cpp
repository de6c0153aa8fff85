/*
 * Starts the paste helper on a test display and follows it through its standard output, one line
 * per message. The constructor first waits for the ready line, which carries the window id, and
 * then polls the root window until the window manager lists that window. Afterwards nextPaste()
 * reads on from the same stream.
 */
#include "support/x11/PasteTarget.hpp"

#include "support/x11/XcbClient.hpp"

#include <algorithm>
#include <stdexcept>

namespace qm::testing {
namespace {

SpawnOptions pasteTargetCommand(const std::string& display, const std::string& title,
                                const std::string& windowClass) {
    if (!PasteTarget::available()) {
        throw std::runtime_error("qm-paste-target is built only with QM_WITH_QT");
    }
    SpawnOptions options;
#ifdef QM_PASTE_TARGET_EXECUTABLE
    options.executable = QM_PASTE_TARGET_EXECUTABLE;
#endif
    options.arguments = {"--title", title, "--class", windowClass};
    // Makes Qt use X11 on the test display even when the tests run inside a Wayland session, and
    // keeps the helper away from the user's session manager.
    options.environment.set("DISPLAY", display)
        .set("QT_QPA_PLATFORM", "xcb")
        .remove("WAYLAND_DISPLAY")
        .remove("SESSION_MANAGER");
    options.captureOutput = true;
    return options;
}

} // namespace

bool PasteTarget::available() {
#ifdef QM_PASTE_TARGET_EXECUTABLE
    return true;
#else
    return false;
#endif
}

PasteTarget::PasteTarget(const std::string& display, const std::string& title,
                         const std::string& windowClass)
    : process_(pasteTargetCommand(display, title, windowClass)) {
    const std::optional<std::string> ready = process_.readLine(std::chrono::seconds(20));
    constexpr std::string_view prefix = "ready ";
    if (!ready || !ready->starts_with(prefix)) {
        // Throwing here still stops the helper, because process_ is already constructed and its
        // destructor runs.
        throw std::runtime_error("qm-paste-target did not start on " + display);
    }
    // The id is decimal: "ready 4194311" gives 4194311.
    window_ = static_cast<std::uint32_t>(std::stoul(ready->substr(prefix.size())));
    const XcbClient client(display);
    const xcb_atom_t clients = client.atom("_NET_CLIENT_LIST");
    XcbClient::waitUntil(
        [&] {
            const std::vector<std::uint32_t> managed = client.cardinals(client.root(), clients);
            return std::ranges::find(managed, window_) != managed.end();
        },
        "the paste target's window is managed", std::chrono::seconds(20));
}

std::optional<std::string> PasteTarget::nextPaste(std::chrono::milliseconds timeout) {
    constexpr std::string_view prefix = "pasted ";
    while (const std::optional<std::string> line = process_.readLine(timeout)) {
        if (line->starts_with(prefix)) {
            // An empty paste gives an empty string, which differs from the nullopt of a timeout.
            return line->substr(prefix.size());
        }
    }
    return std::nullopt;
}

} // namespace qm::testing
