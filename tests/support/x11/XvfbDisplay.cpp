#include "support/x11/XvfbDisplay.hpp"

#include "support/x11/XcbClient.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace qm::testing {
namespace {

constexpr auto startLimit = std::chrono::seconds(20);

// Openbox's settings for tests: the focus moves only when a test activates a window (new
// windows do not take it, the mouse does not move it), so which window is active never depends
// on how fast the window manager got to a new window; one desktop, no margins.
constexpr std::string_view openboxConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>no</focusNew>
    <followMouse>no</followMouse>
    <focusLast>yes</focusLast>
  </focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
)";

std::string findProgram(std::string_view name) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + std::string(name);
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    throw XvfbError(std::string(name) + " is not installed (scripts/install-deps installs it)");
}

// Whether a window manager has set _NET_SUPPORTING_WM_CHECK on the root, pointing at a child
// window that carries the same property (the sign that it is fully set up).
bool windowManagerAnnounced(const XcbClient& client, xcb_atom_t check) {
    const std::vector<std::uint32_t> fromRoot = client.cardinals(client.root(), check);
    if (fromRoot.empty()) {
        return false;
    }
    const std::vector<std::uint32_t> fromItself = client.cardinals(fromRoot.front(), check);
    return !fromItself.empty() && fromItself.front() == fromRoot.front();
}

// Maps a small window and reports whether the window manager lists it as managed within a
// short while; the window is destroyed again (and has left the list) either way.
bool probeWindowManaged(const XcbClient& client) {
    const xcb_atom_t clientList = client.atom("_NET_CLIENT_LIST");
    const auto listed = [&](xcb_window_t window) {
        const std::vector<std::uint32_t> clients = client.cardinals(client.root(), clientList);
        return std::ranges::find(clients, window) != clients.end();
    };
    const xcb_window_t probe = xcb_generate_id(client.connection());
    xcb_create_window(client.connection(), XCB_COPY_FROM_PARENT, probe, client.root(), 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(client.connection(), probe);
    client.sync();
    bool managed = false;
    const auto probeEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!managed && std::chrono::steady_clock::now() < probeEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        managed = listed(probe);
    }
    xcb_destroy_window(client.connection(), probe);
    client.sync();
    if (managed) {
        XcbClient::waitUntil([&] { return !listed(probe); }, "the probe window is unmanaged");
    }
    return managed;
}

} // namespace

XvfbDisplay::XvfbDisplay(XvfbOptions options)
    : folder_("qm-xvfb") {
    int pipeEnds[2] = {-1, -1};
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw XvfbError("pipe for -displayfd failed");
    }
    const files::UniqueDescriptor readEnd(pipeEnds[0]);
    files::UniqueDescriptor writeEnd(pipeEnds[1]);
    SpawnOptions server;
    server.executable = findProgram("Xvfb");
    server.arguments = {"-displayfd", "3",       "-nolisten", "tcp",
                        "-noreset",   "-screen", "0",         "1280x800x24"};
    server.logFile = folder_.path() / "xvfb.log";
    server.passAsDescriptor3 = writeEnd.get();
    server_ = std::make_unique<SpawnedProcess>(server);
    writeEnd.reset(); // the pipe reaches its end when the server dies before announcing

    std::string buffer;
    const std::optional<std::string> number = readLineFrom(
        readEnd.get(), buffer, std::chrono::duration_cast<std::chrono::milliseconds>(startLimit));
    if (!number || number->empty()) {
        server_->stop();
        throw XvfbError("Xvfb did not announce a display; see its log in " + folder().string());
    }
    name_ = ":" + *number;
    if (options.windowManager) {
        startWindowManager();
    }
}

XvfbDisplay::~XvfbDisplay() {
    stop();
}

void XvfbDisplay::stop() {
    if (windowManager_) {
        windowManager_->stop();
    }
    if (server_) {
        server_->stop();
    }
}

void XvfbDisplay::startWindowManager() {
    const std::filesystem::path home = folder_.makeFolder("home");
    const std::filesystem::path config = folder_.makeFolder("config");
    folder_.write("config/openbox/rc.xml", openboxConfiguration);
    SpawnOptions manager;
    manager.executable = findProgram("openbox");
    manager.arguments = {"--sm-disable", "--config-file", (config / "openbox/rc.xml").string()};
    manager.environment.set("DISPLAY", name_)
        .set("HOME", home.string())
        .set("XDG_CONFIG_HOME", config.string())
        .set("XDG_CONFIG_DIRS", config.string())
        .set("XDG_CACHE_HOME", folder_.makeFolder("cache").string())
        .set("XDG_DATA_HOME", folder_.makeFolder("data").string())
        .set("XDG_DATA_DIRS", "/usr/local/share:/usr/share") // its themes
        .remove("DBUS_SESSION_BUS_ADDRESS")
        .remove("SESSION_MANAGER");
    manager.logFile = folder_.path() / "openbox.log";
    windowManager_ = std::make_unique<SpawnedProcess>(manager);

    const XcbClient client(name_);
    const xcb_atom_t check = client.atom("_NET_SUPPORTING_WM_CHECK");
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (!windowManagerAnnounced(client, check)) {
        if (!windowManager_->running() || std::chrono::steady_clock::now() >= deadline) {
            stop();
            throw XvfbError("openbox did not start on " + name_ + "; see its log in " +
                            folder().string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Openbox announces itself a moment before it handles map requests, and one sent in
    // between is lost; a probe window that gets managed shows it has got that far.
    while (!probeWindowManaged(client)) {
        if (!windowManager_->running() || std::chrono::steady_clock::now() >= deadline) {
            stop();
            throw XvfbError("openbox on " + name_ + " does not manage windows; see its log in " +
                            folder().string());
        }
    }
}

} // namespace qm::testing
