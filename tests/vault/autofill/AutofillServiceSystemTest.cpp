// The autofill service on a private Xvfb display with openbox: a real helper application with
// a text field (qm-paste-target) receives the paste, another client owns the clipboard before.

#include "support/git/ScopedVariable.hpp"
#include "support/x11/ClipboardOwner.hpp"
#include "support/x11/PasteTarget.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XcbClient.hpp"
#include "support/x11/XvfbDisplay.hpp"
#include "vault/QtWait.hpp"
#include "vault/autofill/AutofillService.hpp"

#include <QGuiApplication>
#include <QMimeData>
#include <QRasterWindow>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <unistd.h>

namespace qm::vault {
namespace {

using namespace std::chrono_literals;
using qm::testing::ClipboardOwner;
using qm::testing::PasteTarget;
using qm::testing::ScopedVariable;
using qm::testing::XvfbDisplay;
using qm::vault::testing::waitUntil;

// The next paste the helper reports, while this process keeps answering for the clipboard.
std::optional<std::string> nextPaste(PasteTarget& target, std::chrono::milliseconds timeout) {
    std::optional<std::string> pasted;
    waitUntil(
        [&] {
            pasted = target.nextPaste(5ms);
            return pasted.has_value();
        },
        timeout);
    return pasted;
}

// The clipboard's targets as another X client reads them (TARGETS of CLIPBOARD), read on a
// thread of its own while this process's event loop answers.
std::vector<std::string> clipboardTargetsSeenElsewhere(const std::string& display) {
    auto reading = std::async(std::launch::async, [display] {
        const qm::testing::XcbClient client(display);
        auto* connection = client.connection();
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, client.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto property = client.atom("QM_TARGETS");
        xcb_convert_selection(connection, window, client.atom("CLIPBOARD"), client.atom("TARGETS"),
                              property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        std::vector<std::string> names;
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool notified = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            std::free(event);
            if (notified) {
                break;
            }
        }
        for (const auto atom : client.cardinals(window, property)) {
            auto* reply =
                xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
            if (reply != nullptr) {
                names.emplace_back(xcb_get_atom_name_name(reply),
                                   static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
                std::free(reply);
            }
        }
        return names;
    });
    waitUntil([&] { return reading.wait_for(0ms) == std::future_status::ready; }, 5s);
    return reading.get();
}

// The clipboard's text as another X client reads it (UTF8_STRING of CLIPBOARD), on a thread of
// its own while this process's event loop answers.
std::string clipboardTextSeenElsewhere(const std::string& display) {
    auto reading = std::async(std::launch::async, [display] {
        const qm::testing::XcbClient client(display);
        auto* connection = client.connection();
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, client.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto property = client.atom("QM_TEXT");
        xcb_convert_selection(connection, window, client.atom("CLIPBOARD"),
                              client.atom("UTF8_STRING"), property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
            const bool notified = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            std::free(event);
            if (notified) {
                break;
            }
        }
        std::string text;
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 4096),
            nullptr);
        if (reply != nullptr) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return text;
    });
    waitUntil([&] { return reading.wait_for(0ms) == std::future_status::ready; }, 5s);
    return reading.get();
}

class AutofillTest : public ::testing::Test {
protected:
    AutofillTest()
        : display_(std::make_unique<ScopedVariable>("DISPLAY", xvfb.name())) {}

    void SetUp() override {
        static int argc = 1;
        static char name[] = "autofill-test";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
        service = std::make_unique<AutofillService>(
            [name = xvfb.name()] { return std::make_unique<desktop::DesktopSession>(name); },
            *QGuiApplication::clipboard());
    }
    void TearDown() override {
        slowBefore.reset();
        slow.reset();
        ownWindow.reset();
        service.reset();
        application.reset();
    }

    // Brings a window to the front as the user would, through a session of its own.
    void activate(std::uint32_t window) {
        desktop::DesktopSession user(xvfb.name());
        ASSERT_TRUE(user.activate(window, 3s));
    }

    // The user comes back to our own window (the Vault screen) before approving: it becomes
    // the active window, and this process sees the server's current time again, as it does
    // from any click, which it needs to take the clipboard over.
    void activateOwnWindow() {
        if (!ownWindow) {
            ownWindow = std::make_unique<QRasterWindow>();
            ownWindow->setTitle("Vault");
            ownWindow->resize(200, 100);
            ownWindow->show();
            ASSERT_TRUE(
                waitUntil([&] { return ownWindow->winId() != 0 && ownWindow->isExposed(); }));
        }
        activate(static_cast<std::uint32_t>(ownWindow->winId()));
        waitUntil([&] { return ownWindow->isActive(); }, 2s);
    }

    std::optional<AutofillResult> fillAndWait(const QString& text) {
        std::optional<AutofillResult> result;
        service->fill(text, [&](AutofillResult outcome) { result = outcome; });
        waitUntil([&] { return result.has_value(); });
        return result;
    }

    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // A window that takes the keys but reads nothing itself, remembered, with "before" on the
    // clipboard (owned by another client) and our own window in front.
    void rememberSlowTarget() {
        slow = std::make_unique<qm::testing::TestWindow>(
            xvfb.name(), qm::testing::TestWindowSpec{"Slow editor", "qm-slow", "qm-slow",
                                                     static_cast<std::int64_t>(::getppid())});
        activate(slow->id());
        ASSERT_TRUE(waitUntil([&] { return service->targetAppName() == QString("qm-slow"); }));
        slowBefore = std::make_unique<ClipboardOwner>(xvfb.name(), "before");
        ASSERT_TRUE(waitUntil([&] { return clipboardText() == "before"; }));
        activateOwnWindow();
    }

    XvfbDisplay xvfb;
    ScopedVariable platform{"QT_QPA_PLATFORM", "xcb"};
    std::unique_ptr<ScopedVariable> display_;
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<AutofillService> service;
    std::unique_ptr<QRasterWindow> ownWindow;
    std::unique_ptr<qm::testing::TestWindow> slow;
    std::unique_ptr<ClipboardOwner> slowBefore;
};

TEST_F(AutofillTest, PastesExactlyTheSecretIntoTheRememberedWindowAndPutsTheClipboardBack) {
    service->startTracking();
    service->startTracking();
    EXPECT_TRUE(service->trackingStarted());
    EXPECT_FALSE(service->targetAppName());
    PasteTarget editor(xvfb.name(), "Notes - Editor", "qm-editor");

    activate(editor.window());
    ASSERT_TRUE(waitUntil([&] { return service->targetProcessIdentifier() == editor.pid(); }));
    EXPECT_EQ(service->targetAppName(), QString("qm-editor"));

    const ClipboardOwner before(xvfb.name(), "what was copied before");
    ASSERT_TRUE(waitUntil([&] { return clipboardText() == "what was copied before"; }));

    // Our own window in front leaves the editor remembered.
    activateOwnWindow();
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(service->targetProcessIdentifier(), editor.pid());

    const QString secret = " s3cr\u00e9t-with spaces ";
    const auto started = std::chrono::steady_clock::now();
    const auto result = fillAndWait(secret);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, AutofillResult::filled("qm-editor"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 340ms);
    // While it waits to be pasted the secret carries the password-manager hint, also for
    // the clipboard histories of other applications.
    EXPECT_TRUE(clipboardHoldsSecret(*QGuiApplication::clipboard(), secret));
    const auto targets = clipboardTargetsSeenElsewhere(xvfb.name());
    EXPECT_NE(std::find(targets.begin(), targets.end(), "x-kde-passwordManagerHint"),
              targets.end());

    EXPECT_EQ(nextPaste(editor, 5s), secret.toStdString());
    ASSERT_TRUE(waitUntil([&] { return clipboardText() == "what was copied before"; }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1190ms);
}

TEST_F(AutofillTest, AnotherWindowRaisedOrTheTargetClosedBeforeTheKeyPressGetsNoPaste) {
    service->startTracking();
    PasteTarget editor(xvfb.name(), "Editor", "qm-editor");
    PasteTarget other(xvfb.name(), "Chat", "qm-chat");
    activate(editor.window());
    ASSERT_TRUE(waitUntil([&] { return service->targetProcessIdentifier() == editor.pid(); }));
    const ClipboardOwner before(xvfb.name(), "before");
    ASSERT_TRUE(waitUntil([&] { return clipboardText() == "before"; }));
    activateOwnWindow();

    // Another application comes to the front between the fill and its key press.
    std::optional<AutofillResult> result;
    service->fill("secret-one", [&](AutofillResult outcome) { result = outcome; });
    activate(other.window());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->which, AutofillResult::Case::targetLost);
    EXPECT_EQ(result->displayName, "qm-editor");
    // Put back at once, not at 1.2 s.
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_EQ(nextPaste(other, 1500ms), std::nullopt);
    EXPECT_EQ(nextPaste(editor, 100ms), std::nullopt);

    // The remembered window closes before the key press.
    activate(editor.window());
    ASSERT_TRUE(waitUntil([&] { return service->targetProcessIdentifier() == editor.pid(); }));
    activateOwnWindow();
    result.reset();
    service->fill("secret-two", [&](AutofillResult outcome) { result = outcome; });
    editor.stop();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->which, AutofillResult::Case::targetLost);
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_EQ(nextPaste(other, 1500ms), std::nullopt);

    // And with the target gone a later fill finds nothing to fill.
    EXPECT_EQ(fillAndWait("secret-three"), AutofillResult::noTarget());
    EXPECT_EQ(clipboardText(), "before");
}

TEST_F(AutofillTest, WhatTheUserCopiesMeanwhileIsNotOverwritten) {
    service->startTracking();
    PasteTarget editor(xvfb.name(), "Editor", "qm-editor");
    activate(editor.window());
    ASSERT_TRUE(waitUntil([&] { return service->targetProcessIdentifier() == editor.pid(); }));
    // An empty clipboard before: a restore would leave it empty.
    activateOwnWindow();
    ASSERT_EQ(fillAndWait("s3cret"), AutofillResult::filled("qm-editor"));
    EXPECT_EQ(nextPaste(editor, 5s), "s3cret");
    const ClipboardOwner later(xvfb.name(), "copied after the paste");
    waitUntil([] { return false; }, 1200ms);
    EXPECT_EQ(clipboardText(), "copied after the paste");
}

TEST_F(AutofillTest, AWindowWithoutAnApplicationNameIsFilledAsTargetApp) {
    service->startTracking();
    // Owned, as far as the desktop says, by a process that runs: the one that started the test.
    const qm::testing::TestWindow nameless(
        xvfb.name(), {"Untitled", "", "", static_cast<std::int64_t>(::getppid())});
    activate(nameless.id());
    ASSERT_TRUE(waitUntil([&] { return service->targetProcessIdentifier() == ::getppid(); }));
    EXPECT_EQ(service->targetAppName(), std::nullopt);
    activateOwnWindow();
    EXPECT_EQ(fillAndWait("s3cret"), AutofillResult::filled("target app"));
}

TEST_F(AutofillTest, ATargetThatReadsThePasteLateStillGetsTheSecret) {
    service->startTracking();
    // A window that takes the keys but reads nothing itself: the read comes from another client
    // after the 1.2 s at which the clipboard would have been put back.
    rememberSlowTarget();
    ASSERT_FALSE(HasFatalFailure());

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(fillAndWait("s3cret"), AutofillResult::filled("qm-slow"));
    waitUntil([&] { return std::chrono::steady_clock::now() - started >= 1500ms; }, 2s);
    EXPECT_EQ(clipboardTextSeenElsewhere(xvfb.name()), "s3cret");
    // Once read, the earlier contents come back.
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == "before"; }, 1s));
}

TEST_F(AutofillTest, QuittingWhileTheRestoreWaitsPutsTheClipboardBackFirst) {
    service->startTracking();
    // The paste is never read, so the restore would wait up to 5 s; the application quits now.
    rememberSlowTarget();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(fillAndWait("s3cret"), AutofillResult::filled("qm-slow"));
    ASSERT_TRUE(clipboardHoldsSecret(*QGuiApplication::clipboard(), "s3cret"));

    QTimer::singleShot(0, application.get(), &QCoreApplication::quit);
    application->exec();
    EXPECT_FALSE(clipboardHoldsSecret(*QGuiApplication::clipboard(), "s3cret"));
    EXPECT_EQ(clipboardText(), "before");
}

TEST_F(AutofillTest, OnlyAnotherApplicationsNormalWindowBecomesTheTarget) {
    service->startTracking();
    PasteTarget editor(xvfb.name(), "Editor", "qm-editor");
    activate(editor.window());
    ASSERT_TRUE(waitUntil([&] { return service->targetProcessIdentifier() == editor.pid(); }));

    // Windows of a running process that is not this one (the test's parent), so only their
    // kind can keep them from being remembered.
    const auto otherPid = static_cast<std::int64_t>(::getppid());
    const auto typed = [&](const std::string& title, const std::string& applicationName,
                           const std::vector<std::string>& types) {
        return std::make_unique<qm::testing::TestWindow>(
            xvfb.name(), qm::testing::TestWindowSpec{.title = title,
                                                     .applicationName = applicationName,
                                                     .instanceName = applicationName,
                                                     .pid = otherPid,
                                                     .windowTypes = types});
    };
    struct Case {
        std::string title;
        std::string applicationName;
        std::vector<std::string> types;
    };
    // The desktop, a utility palette ahead of its fallback, and a second instance of this
    // application (its WM_CLASS class is the application name).
    const std::vector<Case> ignored = {
        {"Desktop", "qm-desktop", {"_NET_WM_WINDOW_TYPE_DESKTOP"}},
        {"Palette", "qm-palette", {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"}},
        {"Vault", QCoreApplication::applicationName().toStdString(), {}},
    };
    // All kept open, so that no two share a window id.
    std::vector<std::unique_ptr<qm::testing::TestWindow>> windows;
    for (const auto& ignoredCase : ignored) {
        windows.push_back(typed(ignoredCase.title, ignoredCase.applicationName, ignoredCase.types));
        activate(windows.back()->id());
        waitUntil([] { return false; }, 300ms);
        EXPECT_EQ(service->targetAppName(), QString("qm-editor")) << ignoredCase.title;
    }
    // A dialog of another application, a type of another desktop's own before normal, or no
    // type at all are remembered.
    const std::vector<Case> remembered = {
        {"Open File", "qm-dialog", {"_NET_WM_WINDOW_TYPE_DIALOG"}},
        {"Override", "qm-kde", {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}},
        {"Plain", "qm-plain", {}},
    };
    for (const auto& rememberedCase : remembered) {
        windows.push_back(
            typed(rememberedCase.title, rememberedCase.applicationName, rememberedCase.types));
        activate(windows.back()->id());
        EXPECT_TRUE(waitUntil([&] {
            return service->targetAppName() ==
                   QString::fromStdString(rememberedCase.applicationName);
        })) << rememberedCase.title;
    }
}

TEST_F(AutofillTest, BlankTextsNoTargetAndNoDesktopAreReportedWithoutTouchingTheClipboard) {
    service->startTracking();
    QGuiApplication::clipboard()->setText("kept");
    EXPECT_EQ(fillAndWait(" \n\t"), AutofillResult::noTarget());
    EXPECT_EQ(fillAndWait("secret"), AutofillResult::noTarget());
    EXPECT_EQ(clipboardText(), "kept");

    AutofillService noDesktop(
        []() -> std::unique_ptr<desktop::DesktopSession> {
            throw desktop::DesktopUnavailable(desktop::UnavailableReason::PureWayland,
                                              "a pure Wayland session");
        },
        *QGuiApplication::clipboard());
    noDesktop.startTracking();
    std::optional<AutofillResult> result;
    noDesktop.fill("secret", [&](AutofillResult outcome) { result = outcome; });
    EXPECT_EQ(result, AutofillResult::needsAccessibility());
    EXPECT_EQ(clipboardText(), "kept");
}

} // namespace
} // namespace qm::vault
