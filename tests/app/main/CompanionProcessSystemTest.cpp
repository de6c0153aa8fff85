// The real quillmere-companion executable on a private Xvfb, over a private home: quitting with
// work in flight, and later launches on the same data.

#include "platform/process/Process.hpp"
#include "repository_index/RepositoryIndexStore.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "support/git/GitFixture.hpp"
#include "support/git/TempFolder.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"
#include "support/x11/SpawnedProcess.hpp"
#include "support/x11/XcbClient.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The folders one user's application keeps, below one private folder.
struct Home {
    explicit Home(fs::path folder)
        : root(std::move(folder)) {
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }

    process::Environment environment(const std::string& display) const {
        auto environment = process::Environment::current();
        environment.set("DISPLAY", display)
            .set("QT_QPA_PLATFORM", "xcb")
            .set("LIBGL_ALWAYS_SOFTWARE", "1")
            .set("HOME", root.string())
            .set("XDG_CONFIG_HOME", (root / "config").string())
            .set("XDG_DATA_HOME", (root / "data").string())
            .set("XDG_CACHE_HOME", (root / "cache").string())
            .set("XDG_RUNTIME_DIR", (root / "runtime").string())
            .set("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage");
        // The web engine's sandbox cannot run as root (CI); tests only.
        if (::geteuid() == 0) {
            environment.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
        }
        return environment;
    }

    // A connection to `checkout`, as an earlier launch would have kept it.
    void storeConnection(const fs::path& checkout) const {
        index::RepositoryFileManager manager;
        manager.dataHome = [data = root / "data"] {
            return std::optional<fs::path>(data);
        };
        const auto grant = index::RepositoryIndexer::authorize(checkout, {});
        index::LocalRepositoryConnection connection;
        connection.id = grant.id;
        connection.localDisplayName = grant.displayPath;
        connection.securityScopedBookmark = grant.bookmark;
        connection.safeLocalDisplayPath = grant.displayPath;
        connection.createdAt = grant.createdAt;
        connection.updatedAt = grant.createdAt;
        connection.bookmarkMode = grant.bookmarkMode;
        index::RepositoryIndexStore(manager).saveConnections({connection});
    }

    // The sign-in e-mail, as a previous launch would have kept it.
    void storeEmail(const std::string& email) const {
        fs::create_directories(root / "config" / "QuillmereCompanion");
        std::ofstream(root / "config" / "QuillmereCompanion" / "QuillmereCompanion.ini")
            << "[General]\nQuillmere.email=" << email << "\n";
    }

    fs::path root;
};

class CompanionProcessTest : public ::testing::Test {
protected:
    std::unique_ptr<SpawnedProcess> launch(const Home& home, const std::string& name) {
        SpawnOptions options;
        options.executable = QM_COMPANION_EXECUTABLE;
        options.arguments = {"--server", server.baseURL()};
        options.environment = home.environment(display.name());
        options.logFile = folder.path() / (name + ".log");
        return std::make_unique<SpawnedProcess>(options);
    }

    // The managed top-level windows of `pid`.
    std::vector<xcb_window_t> windowsOf(pid_t pid) const {
        std::vector<xcb_window_t> found;
        for (const auto window : x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"))) {
            const auto owner = x.cardinals(window, x.atom("_NET_WM_PID"));
            if (!owner.empty() && static_cast<pid_t>(owner.front()) == pid) {
                found.push_back(window);
            }
        }
        return found;
    }

    xcb_window_t waitForWindows(pid_t pid, std::size_t count) const {
        XcbClient::waitUntil([&] { return windowsOf(pid).size() >= count; },
                             "the application's windows", 30s);
        return windowsOf(pid).back();
    }

    void clientMessage(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 3> data,
                       xcb_window_t destination, std::uint32_t mask) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy(data.begin(), data.end(), event.data.data32);
        x.sendEvent(destination, mask, event);
        x.sync();
    }

    // As the user clicking the window's close button.
    void closeWindow(xcb_window_t window) const {
        clientMessage(window, x.atom("WM_PROTOCOLS"),
                      {x.atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0}, window,
                      XCB_EVENT_MASK_NO_EVENT);
    }

    // As the user clicking into the window (a pager's request; new windows get no focus here).
    void activate(xcb_window_t window) const {
        clientMessage(window, x.atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0}, x.root(),
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        XcbClient::waitUntil(
            [&] {
                const auto active = x.cardinals(x.root(), x.atom("_NET_ACTIVE_WINDOW"));
                return !active.empty() && active.front() == window;
            },
            "the window to become active");
    }

    // The key code that gives `keysym`, and whether Shift is needed for it.
    std::pair<xcb_keycode_t, bool> keycodeOf(xcb_keysym_t keysym) const {
        const auto& setup = *xcb_get_setup(x.connection());
        const auto count = static_cast<std::uint8_t>(setup.max_keycode - setup.min_keycode + 1);
        const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(
                x.connection(), xcb_get_keyboard_mapping(x.connection(), setup.min_keycode, count),
                nullptr),
            &std::free);
        const auto* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        for (int code = 0; code < count; ++code) {
            for (int column = 0; column < std::min(perCode, 2); ++column) {
                if (symbols[code * perCode + column] == keysym) {
                    return {static_cast<xcb_keycode_t>(setup.min_keycode + code), column == 1};
                }
            }
        }
        throw std::runtime_error("no key gives keysym " + std::to_string(keysym));
    }

    // One key pressed and released in `window`, with Control or Shift when asked.
    void press(xcb_window_t window, xcb_keysym_t keysym, bool control = false,
               bool shiftHeld = false) const {
        const auto [code, shift] = keycodeOf(keysym);
        xcb_key_press_event_t event{};
        event.detail = code;
        event.time = XCB_CURRENT_TIME;
        event.root = x.root();
        event.event = window;
        event.child = XCB_NONE;
        event.same_screen = 1;
        event.state = static_cast<std::uint16_t>((shift || shiftHeld ? XCB_MOD_MASK_SHIFT : 0) |
                                                 (control ? XCB_MOD_MASK_CONTROL : 0));
        event.response_type = XCB_KEY_PRESS;
        x.sendEvent(window, XCB_EVENT_MASK_KEY_PRESS, event);
        event.response_type = XCB_KEY_RELEASE;
        x.sendEvent(window, XCB_EVENT_MASK_KEY_RELEASE, event);
        x.sync();
    }

    // Whether `pid` has a file below `folder` open whose name ends in `suffix`: the index scan
    // reading the checkout's sources.
    void type(xcb_window_t window, const std::string& text) const {
        for (const char c : text) {
            press(window, static_cast<xcb_keysym_t>(static_cast<unsigned char>(c)));
        }
    }

    // Waits for the process to end; the time it took.
    static std::optional<Clock::duration> exitTime(SpawnedProcess& process, Clock::duration limit) {
        const auto start = Clock::now();
        while (Clock::now() - start < limit) {
            if (!process.running()) {
                return Clock::now() - start;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    TempFolder folder{"qm-process"};
    XvfbDisplay display;
    XcbClient x{display.name()};
    FakeWorkspaceServer server;
};

constexpr xcb_keysym_t returnKey = 0xff0d;
constexpr xcb_keysym_t tabKey = 0xff09;

// Every request of the server waits for ever, as a server that accepts and never answers, except
// the sign-in, so that the sign-in's own refresh and Ctrl+R's refresh wait too; an index run of
// a large checkout is under way. Closing the last window ends the process at once: nothing in
// flight is awaited.
TEST_F(CompanionProcessTest, ClosingTheLastWindowEndsTheProcessWithWorkInFlight) {
    using fake = ScriptedAnswer;
    for (const auto* path : {"/api/health", "/api/projects", "/api/tasks", "/api/inbox"}) {
        server.scriptAlways("GET", path, fake::serverOwn().held());
    }
    GitFixture checkout;
    for (int file = 0; file < 20000; ++file) {
        checkout.write("src/m" + std::to_string(file / 500) + "/f" + std::to_string(file) + ".ts",
                       "import { a } from './a';\nexport const v" + std::to_string(file) +
                           " = a + " + std::to_string(file) + ";\n");
    }
    checkout.commitAll("many files");
    const Home home(folder.path() / "home");
    home.storeEmail(server.account().email);
    home.storeConnection(checkout.root());
    auto companion = launch(home, "companion");
    const auto window = waitForWindows(companion->pid(), 1);
    // The start-up health check waits.
    ASSERT_TRUE(server.waitForHeld(1, 20s));

    activate(window);
    // The password field has the focus once the sign-in screen has settled.
    std::this_thread::sleep_for(500ms);
    type(window, server.account().password);
    press(window, returnKey);
    // Signed in; the sign-in waits for its refresh, whose four requests wait.
    ASSERT_TRUE(server.waitForHeld(5, 20s));
    press(window, 'r', true);
    ASSERT_TRUE(server.waitForHeld(9, 20s));

    // To the Repository section (the sidebar takes the first Tab, then finds the one row whose
    // name begins with the letter typed), then back along the focus order past the screen's
    // last three buttons to "Start indexing" (how many values come before it depends on the
    // width the cards have), and Space.
    const auto logged = [&](std::string_view line) {
        std::ifstream in(folder.path() / "companion.log");
        std::stringstream text;
        text << in.rdbuf();
        const auto all = text.str();
        std::size_t count = 0;
        for (auto at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) {
            ++count;
        }
        return count;
    };
    const auto refreshesLogged = [&] {
        return logged("[RepositoryMetadata] operation=");
    };
    const auto refreshesBefore = refreshesLogged();
    press(window, tabKey);
    type(window, "R");
    // The screen is shown and settled once the refresh its selection starts has ended.
    XcbClient::waitUntil([&] { return refreshesLogged() > refreshesBefore; },
                         "the Repository screen's refresh", 20s);
    std::this_thread::sleep_for(300ms);
    for (int step = 0; step < 4; ++step) {
        press(window, tabKey, false, true);
    }
    press(window, ' ');
    // The listing is done and the files are being read: a run of this checkout takes about half
    // a second from here, which the close below does not wait for.
    XcbClient::waitUntil([&] { return logged("[RepositoryIndex] stage=ENUMERATING") > 0; },
                         "the index run to read the checkout", 20s);
    ASSERT_EQ(logged("[RepositoryIndex] stage=COMPLETE"), 0u) << "the run ended before the close";

    closeWindow(window);
    const auto ended = exitTime(*companion, 10s);
    ASSERT_TRUE(ended.has_value()) << "still running 10 s after its last window closed";
    EXPECT_LT(*ended, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(*ended).count()
                          << " ms";
    // The run was still under way when the window closed: it never wrote its summary.
    const auto indexFolder = home.root / "data" / "QuillmereCompanion" / "RepositoryIndex";
    for (const auto& entry : fs::directory_iterator(indexFolder)) {
        EXPECT_NE(entry.path().filename().string().rfind("summary-", 0), 0u) << entry.path();
    }
    std::cout << "[Measured] exitAfterLastWindowMs="
              << std::chrono::duration_cast<std::chrono::milliseconds>(*ended).count() << std::endl;
}

// A second launch on the same data opens a window in the running application and exits 0; a
// launch on other data is an application of its own, and so is one after the running
// application was killed. The temporary files a killed save left
// are removed by the launch that serves the data, before it writes anything, and never by a
// launch that hands over (the running one may be saving).
TEST_F(CompanionProcessTest, ASecondLaunchOnTheSameDataHandsOverAndExits) {
    const Home home(folder.path() / "home");
    const auto data = home.root / "data" / "QuillmereCompanion";
    fs::create_directories(data / "RepositoryIndex");
    const std::string uuid = ".0F9E8D7C-6B5A-4F3E-9D2C-1B0A9F8E7D6C.tmp";
    const std::vector<fs::path> stale{data / (".vault.dat" + uuid),
                                      data / "RepositoryIndex" / (".state-qm_1.json" + uuid)};
    const auto others = data / "notes.tmp";
    for (const auto& path : stale) {
        std::ofstream(path) << "half a save";
    }
    std::ofstream(others) << "not ours";
    auto first = launch(home, "first");
    waitForWindows(first->pid(), 1);
    for (const auto& path : stale) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::exists(others));
    const auto saving = data / (".vault-access-requests.json" + uuid);
    std::ofstream(saving) << "a save of the running application";

    process::Command second;
    second.executable = QM_COMPANION_EXECUTABLE;
    second.arguments = {"--server", server.baseURL()};
    second.workingDirectory = folder.path().string();
    second.environment = home.environment(display.name());
    process::RunLimits limits;
    limits.timeLimit = 20s;
    const auto completion = process::run(second, limits);
    EXPECT_EQ(completion.exitCode, 0);
    waitForWindows(first->pid(), 2);
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(fs::exists(saving));

    const Home other(folder.path() / "other");
    auto separate = launch(other, "separate");
    waitForWindows(separate->pid(), 1);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(separate->running());
    EXPECT_EQ(windowsOf(first->pid()).size(), 2u);

    // A killed application leaves its lock and socket behind; the next launch takes them over.
    first->stop();
    auto next = launch(home, "next");
    waitForWindows(next->pid(), 1);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(next->running());
}

// The first page of the Web section loads the web engine, which shares its OpenGL context with
// the application's: asked for before the application was made, Qt has nothing to warn about.
TEST_F(CompanionProcessTest, TheWebSectionOpensWithoutTheLateSharedContextWarning) {
    const Home home(folder.path() / "home");
    home.storeEmail(server.account().email);
    auto companion = launch(home, "web");
    const auto window = waitForWindows(companion->pid(), 1);
    activate(window);
    std::this_thread::sleep_for(500ms);
    type(window, server.account().password);
    press(window, returnKey);
    XcbClient::waitUntil(
        [&] {
            const auto sent = server.requests();
            return std::any_of(sent.begin(), sent.end(),
                               [](const auto& request) { return request.path == "/api/inbox"; });
        },
        "the refresh after the sign-in", 20s);
    press(window, tabKey);
    type(window, "W");
    const auto log = folder.path() / "web.log";
    const auto logText = [&] {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    XcbClient::waitUntil([&] { return logText().find("[Web] module=") != std::string::npos; },
                         "the web engine to be loaded", 30s);
    EXPECT_NE(logText().find("[Web] module=loaded"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("AA_ShareOpenGLContexts"), std::string::npos) << logText();
    // The web view makes the window an OpenGL one, for which Qt replaces its X window: close
    // whichever is shown until the process has ended.
    const auto start = Clock::now();
    while (companion->running() && Clock::now() - start < 20s) {
        for (const auto shown : windowsOf(companion->pid())) {
            closeWindow(shown);
        }
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_FALSE(companion->running());
}

} // namespace
} // namespace qm::testing
