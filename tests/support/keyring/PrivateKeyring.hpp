#pragma once

// A Secret Service of the test's own: a private D-Bus session bus (dbus-daemon with a config
// of our own, no service activation) and, unless asked otherwise, gnome-keyring-daemon started
// on it with a known password that creates and unlocks its "login" collection. While the
// fixture lives, DBUS_SESSION_BUS_ADDRESS names its bus; everything stops with it.

#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"

#include <memory>
#include <string>
#include <sys/types.h>

namespace qm::testing {

class PrivateKeyring {
public:
    enum class Mode {
        unlocked,        // gnome-keyring with its login collection unlocked
        noSecretService, // the bus alone: nobody owns org.freedesktop.secrets
        noBus,           // no bus at all: the address names a socket that does not exist
    };

    explicit PrivateKeyring(Mode mode = Mode::unlocked);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    const std::string& busAddress() const { return address_; }

    // Locks the login collection through the Secret Service's own Lock call (no prompt).
    void lockLoginCollection() const;
    // Unlocks it again with `password`, through gnome-keyring's own master-password call (the
    // Secret Service's Unlock would need a prompt).
    void unlockLoginCollection() const;

    // The password that unlocks the login collection.
    static constexpr const char* password = "quillmere-test-keyring";

private:
    class Child;

    void waitForSecretService() const;
    std::string dbusSend(const std::string& destination, const std::string& path,
                         const std::string& method, const std::string& argument) const;

    TempFolder folder_;
    std::string address_;
    std::unique_ptr<Child> bus_;
    std::unique_ptr<Child> keyring_;
    std::unique_ptr<ScopedVariable> busVariable_;
};

} // namespace qm::testing
