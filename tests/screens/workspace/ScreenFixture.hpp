#pragma once

// What every workspace-screen test stands on: a QApplication on the offscreen platform, the
// fake workspace server on loopback, and one application state signed in to it, with private
// data and settings folders and a web opener that only records.

#include "look/Palette.hpp"
#include "state/StateFixture.hpp"
#include "support/qt/QtTestApplication.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::testing {

// The test program's QApplication (offscreen unless QT_QPA_PLATFORM says otherwise), made before
// the first test in the light appearance; support/qt destroys it after the last one.
class GuiEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        const QByteArray platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                        ? QByteArray("offscreen")
                                        : qgetenv("QT_QPA_PLATFORM");
        look::applyLightAppearance(guiApplication(platform.constData()));
    }
};

// Registered once per test program; GoogleTest owns the environment.
inline ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture() {
        settings = std::make_shared<app::Settings>(
            QString::fromStdString((folder.path() / "config" / "settings.ini").string()));
        settings->setText(app::Settings::serverAddressKey,
                          QString::fromStdString(server.baseURL()));
        settings->setText(app::Settings::emailKey, QString::fromStdString(server.account().email));
        app::AppStateServices services;
        services.settings = settings;
        services.webOpener = pages;
        services.folderChooser = std::make_shared<ChosenFolders>();
        state = std::make_unique<app::AppState>(std::move(services));
    }

    ~ScreenFixture() override {
        // Nothing a test left waiting may keep a request open past the test.
        server.releaseHeld();
    }

    static ServerOptions options() {
        ServerOptions result;
        result.seed = demoWorkspace();
        return result;
    }

    void signIn() {
        QCoro::waitFor(state->signIn(server.account().password));
        ASSERT_TRUE(state->isAuthenticated()) << state->errorMessage().value_or("");
        server.clearRequests();
    }

    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) {
        auto all = server.requests();
        std::erase_if(all, [&](const auto& request) {
            return request.method != method || request.path != path;
        });
        return all;
    }

    // Waits until `count` requests went to the route; true when they did.
    bool waitForRequests(const std::string& method, const std::string& path, std::size_t count) {
        return processEventsUntil([&] { return requestsTo(method, path).size() >= count; });
    }

    json::Value lastBody(const std::string& path) {
        const auto posts = requestsTo("POST", path);
        if (posts.empty()) {
            throw std::logic_error("nothing was posted to " + path);
        }
        return json::parse(posts.back().body);
    }

    // Lets every answer that has arrived be applied.
    static void settle() {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    template <class Widget>
    static Widget& child(const QObject& root, const char* name) {
        auto* found = root.findChild<Widget*>(QString::fromUtf8(name));
        if (found == nullptr) {
            throw std::logic_error(std::string("no child named ") + name);
        }
        return *found;
    }

    // Every label of `root` that shows text shows it as plain text: server text is never read
    // as markup. (A label that holds only a symbol image shows no text.)
    static void expectPlainTextLabels(const QObject& root) {
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            if (label->text().isEmpty()) {
                continue;
            }
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }

    TempFolder folder{"qm-workspace-screens"};
    ScopedVariable dataHome{"XDG_DATA_HOME", (folder.path() / "data").string()};
    FakeWorkspaceServer server{options()};
    std::shared_ptr<app::Settings> settings;
    std::shared_ptr<OpenedPages> pages = std::make_shared<OpenedPages>();
    std::unique_ptr<app::AppState> state;
};

} // namespace qm::testing
