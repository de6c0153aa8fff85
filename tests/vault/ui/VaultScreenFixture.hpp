/*
 * Builds one QApplication, one autofill service and one shared vault per test, and lets a test
 * open several Vault screens over them. A test first writes any files the vault should find, then
 * calls start(), and only then openView(), which dereferences the vault that start() creates. The
 * views share that vault and the queue path, so a change made through one can be observed in
 * another. TearDown() takes everything apart in the opposite order.
 */
#pragma once

// A Vault screen over real parts: a private gnome-keyring for the key, the vault and queue
// files in a private data home, a real clipboard; the autofill service has the desktop session
// the test gives it (none: this session does not allow synthesized input).

#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"
#include "support/keyring/PrivateKeyring.hpp"
#include "vault/QtWait.hpp"
#include "vault/autofill/AutofillService.hpp"
#include "vault/ui/SharedVault.hpp"
#include "vault/ui/VaultView.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qm::vault::testing {

// Matches the whole label exactly and returns the first hit. A miss is recorded as a test failure
// that names the text, and null is returned.
inline QAbstractButton* button(QWidget& root, const QString& text) {
    for (auto* candidate : root.findChildren<QAbstractButton*>()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Unlike button(), a miss returns null without recording a failure.
inline QLineEdit* field(QWidget& root, const QString& placeholder) {
    for (auto* candidate : root.findChildren<QLineEdit*>()) {
        if (candidate->placeholderText() == placeholder) {
            return candidate;
        }
    }
    return nullptr;
}

// Looks the field up by object name because its placeholder changes with the item kind, for
// example from "Password or secret" to "API key".
inline QLineEdit* secretField(QWidget& root) {
    return root.findChild<QLineEdit*>("secret");
}

class VaultScreenFixture : public ::testing::Test {
protected:
    using SessionFactory = AutofillService::SessionFactory;

    // The exception is thrown when the returned factory is called, not when it is handed to
    // start().
    static SessionFactory noDesktop() {
        return []() -> std::unique_ptr<desktop::DesktopSession> {
            throw desktop::DesktopUnavailable(desktop::UnavailableReason::PureWayland,
                                              "no X11 display in this test");
        };
    }

    // Starts the application (offscreen unless the test set QT_QPA_PLATFORM) and the vault.
    void start(SessionFactory connect = noDesktop()) {
        // QApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of start().
        static int argc = 1;
        static char name[] = "vault-screen-test";
        static char* argv[] = {name, nullptr};
        // Qt picks its platform plugin while QApplication is constructed, so the variable has to
        // be set before that.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        application = std::make_unique<QApplication>(argc, argv);
        autofill =
            std::make_unique<AutofillService>(std::move(connect), *QApplication::clipboard());
        autofill->startTracking();
        vault = std::make_unique<SharedVault>(VaultKeychain::standard(), vaultFile(), *autofill,
                                              *QApplication::clipboard());
    }

    // The views were built over the vault, the vault over the autofill service, and both of those
    // over the clipboard of the application, so each goes before what it was given.
    void TearDown() override {
        views.clear();
        vault.reset();
        autofill.reset();
        application.reset();
    }

    // The reference stays valid when more views are opened, since the vector holds pointers, and
    // ends when the view is popped or cleared.
    VaultView& openView() {
        views.push_back(std::make_unique<VaultView>(*vault, queueFile()));
        views.back()->resize(900, 1400);
        views.back()->show();
        return *views.back();
    }

    std::filesystem::path vaultFile() const {
        return folder.path() / "data" / "QuillmereCompanion" / "vault.dat";
    }
    std::filesystem::path queueFile() const {
        return folder.path() / "data" / "QuillmereCompanion" / "vault-access-requests.json";
    }

    // Closes the open "Vault" alert with its OK button; returns its text.
    static QString acceptAlert(VaultView& view) {
        QMessageBox* alert = view.alert();
        if (alert == nullptr) {
            return {};
        }
        // The text is read before the click, which closes the alert.
        const QString text = alert->text();
        EXPECT_EQ(alert->windowTitle(), "Vault");
        alert->buttons().front()->click();
        QCoreApplication::processEvents();
        return text;
    }

    qm::testing::PrivateKeyring keyring;
    qm::testing::TempFolder folder{"qm-vault-screen"};
    // The initializer reads folder, so this member must stay declared after it.
    qm::testing::ScopedVariable dataHome{"XDG_DATA_HOME", (folder.path() / "data").string()};
    std::unique_ptr<QApplication> application;
    std::unique_ptr<AutofillService> autofill;
    std::unique_ptr<SharedVault> vault;
    std::vector<std::unique_ptr<VaultView>> views;
};

} // namespace qm::vault::testing
