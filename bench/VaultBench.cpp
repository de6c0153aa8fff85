// Measures the vault store and the access-request poll on real parts: a private gnome-keyring
// on a private bus for the key, real files in a temporary folder.
//
//     qm_vault_bench [items, default 1000] [rounds, default 20]
//
// Prints "bench.<key>=<value>" lines: the best and median of `rounds` loads (a new store: key
// read over D-Bus, file read, AES-GCM open, JSON decode) and saves (an add: key read, JSON
// encode, AES-GCM seal, atomic write with fsync) of a vault of `items` items, and the cost of
// one 2-second poll of a 50-entry queue file that has not changed and one that has.

#include "platform/files/Files.hpp"
#include "support/git/TempFolder.hpp"
#include "support/keyring/PrivateKeyring.hpp"
#include "vault/VaultAccessRequestPoll.hpp"
#include "vault/VaultFile.hpp"
#include "vault/VaultStore.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

class NoHandoff : public vault::SecretHandoff {
public:
    void copySecret(const std::string&) override {}
    void fill(const std::string&, std::function<void(vault::AutofillResult)> done) override {
        done(vault::AutofillResult::noTarget());
    }
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const std::string& name, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::cout << "bench." << name << ".best_ms=" << samples.front() << "\n"
              << "bench." << name << ".median_ms=" << samples[samples.size() / 2] << "\n"
              << "bench." << name << ".worst_ms=" << samples.back() << "\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t itemCount = argc > 1 ? std::stoul(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 20;

    const testing::PrivateKeyring keyring;
    const testing::TempFolder folder("qm-vault-bench");
    const auto file = folder.path() / "QuillmereCompanion" / "vault.dat";
    NoHandoff handoff;
    {
        vault::VaultStore store(vault::VaultKeychain::standard(), file, handoff);
        for (std::size_t index = 0; index < itemCount; ++index) {
            const auto n = std::to_string(index);
            store.addItem(
                vault::VaultItemKind::login, "Service account " + n,
                "deploy-bot-" + n + "@example.com", "https://service-" + n + ".example.com/login",
                "s3cr3t-" + n + "-Xq9#vLp2!mZ7wR4tY8uK", "Rotated quarterly; owner: platform team");
        }
    }
    std::cout << "bench.vault.items=" << itemCount
              << "\nbench.vault.file_bytes=" << files::readFile(file).size() << "\n";

    std::vector<double> loads;
    std::vector<double> saves;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        vault::VaultStore store(vault::VaultKeychain::standard(), file, handoff);
        loads.push_back(millisecondsSince(start));
        if (store.items().size() + static_cast<std::size_t>(round) != itemCount) {
            std::cerr << "the vault did not load\n";
            return 1;
        }
        // One delete of the newest item: a save of the whole vault.
        start = Clock::now();
        store.deleteItem(store.items().front());
        saves.push_back(millisecondsSince(start));
        if (store.statusMessage() != "Saved locally") {
            std::cerr << "the vault did not save\n";
            return 1;
        }
    }
    report("vault.load", loads);
    report("vault.save", saves);

    // The parts: the key read over D-Bus, and the file alone (read, open, decode).
    std::vector<double> keyReads;
    std::vector<double> fileOpens;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const auto key = vault::VaultKeychain::standard().readKeyData();
        keyReads.push_back(millisecondsSince(start));
        start = Clock::now();
        const auto items = vault::openVaultFile(*key, files::readFile(file));
        fileOpens.push_back(millisecondsSince(start));
    }
    report("vault.key_read", keyReads);
    report("vault.file_open", fileOpens);

    const auto queue = folder.path() / "QuillmereCompanion" / "vault-access-requests.json";
    for (int index = 0; index < 50; ++index) {
        vault::VaultAccessRequest::modifyAll(
            [&](std::vector<vault::VaultAccessRequest>& list) {
                list.insert(list.begin(),
                            {vault::Uuid::random(), "GitHub token " + std::to_string(index),
                             "Codex", "Needed by an AI coding assistant.",
                             vault::VaultAccessRequestStatus::pending, time::LocalDate::now(),
                             std::nullopt});
                return true;
            },
            queue);
    }
    vault::VaultAccessRequestPoll poll(queue);
    poll.poll();
    constexpr int polls = 10000;
    auto start = Clock::now();
    for (int index = 0; index < polls; ++index) {
        if (poll.poll()) {
            std::cerr << "an unchanged queue was read\n";
            return 1;
        }
    }
    std::cout << "bench.poll.unchanged_us=" << millisecondsSince(start) * 1000.0 / polls << "\n";
    start = Clock::now();
    for (int index = 0; index < 1000; ++index) {
        poll.reset();
        poll.poll();
    }
    std::cout << "bench.poll.changed_50_entries_us=" << millisecondsSince(start) << "\n";
    return 0;
}
