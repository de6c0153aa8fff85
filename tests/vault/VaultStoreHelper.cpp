// A second process with a vault store of its own, for the test of two stores on one file:
//   vault-store-helper <vault file> <title> <go file>
// loads the vault, prints "loaded", waits until <go file> exists, adds a login titled <title>
// and prints "saved" or "failed". The key comes from the Secret Service of
// DBUS_SESSION_BUS_ADDRESS.

#include "vault/VaultStore.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

class NoHandoff : public qm::vault::SecretHandoff {
public:
    void copySecret(const std::string&) override {}
    void fill(const std::string&, std::function<void(qm::vault::AutofillResult)> done) override {
        done(qm::vault::AutofillResult::noTarget());
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: vault-store-helper <vault file> <title> <go file>\n";
        return 2;
    }
    NoHandoff handoff;
    qm::vault::VaultStore store(qm::vault::VaultKeychain::standard(),
                                std::filesystem::path(argv[1]), handoff);
    std::cout << "loaded items=" << store.items().size() << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(argv[3])) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool saved =
        store.addItem(qm::vault::VaultItemKind::login, argv[2], "", "", "helper-secret", "");
    std::cout << (saved ? "saved" : "failed") << std::endl;
    return saved ? 0 : 1;
}
