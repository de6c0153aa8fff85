// The vault store over a real gnome-keyring on a private bus and real files; the file is also
// opened by an independent AES-GCM implementation (Python's cryptography package).

#include "platform/crypto/AesGcm.hpp"
#include "platform/files/Files.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/process/Process.hpp"
#include "support/git/TempFolder.hpp"
#include "support/keyring/PrivateKeyring.hpp"
#include "support/x11/SpawnedProcess.hpp"
#include "vault/VaultFile.hpp"
#include "vault/VaultStore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm::vault {
namespace {

namespace fs = std::filesystem;
using qm::testing::PrivateKeyring;
using qm::testing::TempFolder;

// The two error texts are compared as whole strings: the first after a load that failed, the
// second after a refused save. A change of wording in the store has to be repeated here.
constexpr const char* loadFailedText = "The local vault could not be opened.";
constexpr const char* saveFailedText = "The local vault could not be saved.";

// Records what the store hands over; answers fills with a scripted result.
class RecordingHandoff : public SecretHandoff {
public:
    void copySecret(const std::string& text) override { copied.push_back(text); }
    void fill(const std::string& text, std::function<void(AutofillResult)> done) override {
        filled.push_back(text);
        // The callback runs before fill returns, so a test can read the reported result straight
        // after fillSecret.
        done(answer);
    }
    std::vector<std::string> copied;
    std::vector<std::string> filled;
    // Read at the time of each fill, so a test sets it before it calls fillSecret.
    AutofillResult answer = AutofillResult::noTarget();
};

// Reads the keyring directly instead of asking the store, so the tests see what was really left
// there. The service and account must be the pair the store uses; with any other pair the checks
// that no key was made would pass without proving anything.
std::optional<std::string> storedKey() {
    return keychain::readItem({"com.quillmere.companion.vault", "vault-key-v1"});
}

// Two lower-case digits for each byte, high half first, which is the form bytes.fromhex takes. The
// byte 0xAF is 175: 175 >> 4 is 10, giving 'a', and 175 & 0x0F is 15, giving 'f'.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : bytes) {
        // Plain char may be signed. Without the cast a byte from 0x80 up could turn negative and
        // index before the start of the digits.
        const auto value = static_cast<unsigned char>(byte);
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 0x0F]);
    }
    return out;
}

// The plaintext of the vault file as Python's cryptography package opens it.
std::string openIndependently(const fs::path& file, std::string_view key) {
    process::Command command;
    command.executable = "/usr/bin/python3";
    // The script fixes the file layout: 12 bytes of nonce, then the ciphertext with its tag at the
    // end, and no associated data. With a wrong key or a changed byte decrypt raises, python exits
    // with an error and the check below fails.
    command.arguments = {
        "-c",
        "import sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "plain = AESGCM(bytes.fromhex(sys.argv[2])).decrypt(data[:12], data[12:], None)\n"
        "sys.stdout.buffer.write(plain)\n",
        file.string(), hex(key)};
    command.workingDirectory = file.parent_path().string();
    command.environment = process::Environment::current();
    const auto done = process::run(command);
    // An ASSERT can't be used in a function that returns a value, so after a failure the caller
    // goes on with whatever python wrote.
    EXPECT_TRUE(done.succeeded()) << "python could not open the vault file";
    return done.standardOutput;
}

mode_t modeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a match with
    // 0600 also shows that none of those is set. If stat fails, the zeroed struct gives 0.
    return status.st_mode & 07777;
}

// Keeps the order of the items, so comparing titles also checks that the newest come first.
std::vector<std::string> titlesOf(const std::vector<VaultItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.title);
    }
    return out;
}

// The vault's lock taken on an open file of its own, as another process's save takes it.
class HeldLock {
public:
    // An flock belongs to the open file description, so this separate open conflicts with a
    // store's lock even inside one process. O_CLOEXEC matters because a child such as the python
    // run would otherwise inherit the descriptor and keep the lock after release. The vault's
    // folder must already exist, since open creates only the file.
    explicit HeldLock(const fs::path& vaultFile)
        : fd_(::open((vaultFile.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0);
        // LOCK_NB makes the test fail at once, not hang, when someone else has the lock.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { release(); }
    // A copy would close the same descriptor a second time.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // Closing the only descriptor drops the lock. Setting fd_ to -1 makes a second call do
    // nothing, so the destructor can't close a number that has since been given to another file.
    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Every test gets its own keyring and folder. Members are built in the order declared, so file has
// to come after folder, from which it is derived. The stores are locals of the test bodies and are
// gone before the keyring and the handoff are torn down.
class VaultStoreTest : public ::testing::Test {
protected:
    // Each call loads again from the same file and keyring, so a second store in a test stands for
    // a later launch. All of them report to the one handoff.
    std::unique_ptr<VaultStore> makeStore() {
        return std::make_unique<VaultStore>(VaultKeychain::standard(), file, handoff);
    }

    PrivateKeyring keyring;
    TempFolder folder{"qm-vault-store"};
    fs::path file = folder.path() / "QuillmereCompanion" / "vault.dat";
    RecordingHandoff handoff;
};

TEST_F(VaultStoreTest, AFirstLaunchMakesNoKeyAndTheFirstAddSealsAFileThatOpensElsewhere) {
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(store->statusMessage(), "Local vault ready");
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    // Loading without a file must leave the keyring untouched; the key first appears with the
    // first save.
    EXPECT_EQ(storedKey(), std::nullopt);
    EXPECT_FALSE(fs::exists(file));

    EXPECT_TRUE(store->addItem(VaultItemKind::apiKey, "  GitHub token \n", " me ", " github.com ",
                               "  s3cret with spaces  ", " a note "));
    EXPECT_EQ(store->statusMessage(), "Saved locally");
    const auto key = storedKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32U);
    EXPECT_EQ(modeOf(file), 0600U);
    EXPECT_EQ(modeOf(file.parent_path()), 0700U);

    const auto plaintext = openIndependently(file, *key);
    // AES-GCM keeps the length of the plaintext, so the file is longer by exactly 12 bytes of
    // nonce and 16 of tag.
    EXPECT_EQ(files::readFile(file).size(), plaintext.size() + 28);
    const auto items = decodeVaultItems(plaintext);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0], store->items()[0]);
    EXPECT_EQ(items[0].title, "GitHub token");
    EXPECT_EQ(items[0].username, "me");
    EXPECT_EQ(items[0].url, "github.com");
    EXPECT_EQ(items[0].notes, "a note");
    // The other text fields were trimmed, but spaces may be part of a secret and have to survive.
    EXPECT_EQ(items[0].secret, "  s3cret with spaces  ");
    EXPECT_EQ(items[0].kind, VaultItemKind::apiKey);
    EXPECT_LE(items[0].createdAt, items[0].updatedAt);
    // The JSON keys are the field names, the kind its raw value, the id upper case.
    const auto object = json::parse(plaintext)[0];
    // The nine are id, kind, title, username, url, secret, notes, createdAt and updatedAt. A new
    // field changes the stored format and must be counted here.
    EXPECT_EQ(object.size(), 9U);
    EXPECT_EQ(object["kind"], "API Key");
    EXPECT_EQ(object["id"], items[0].id.string());

    // A new store reads it back, newest first.
    EXPECT_TRUE(store->addItem(VaultItemKind::login, "Second", "", "", "pw", ""));
    const auto again = makeStore();
    ASSERT_EQ(again->items().size(), 2U);
    EXPECT_EQ(again->items()[0].title, "Second");
    EXPECT_EQ(again->items(), store->items());
}

// Two messages sealed with the same key and nonce would undo the protection of AES-GCM, so a save
// must not reuse the last nonce even when the items are unchanged.
TEST_F(VaultStoreTest, EverySaveDrawsAFreshNonce) {
    auto store = makeStore();
    store->addItem(VaultItemKind::login, "A", "", "", "pw", "");
    const auto first = files::readFile(file);
    const auto missing = store->items()[0];
    store->deleteItem(VaultItem{}); // no such id: still saves the same items
    EXPECT_EQ(store->statusMessage(), "Saved locally");
    const auto second = files::readFile(file);
    // The first 12 bytes are the nonce.
    EXPECT_NE(first.substr(0, 12), second.substr(0, 12));
    EXPECT_NE(first, second);
    EXPECT_EQ(store->items(), std::vector<VaultItem>{missing});
}

TEST_F(VaultStoreTest, BlankTitlesAndSecretsAddNothing) {
    auto store = makeStore();
    EXPECT_FALSE(store->addItem(VaultItemKind::login, "   ", "", "", "pw", ""));
    // U+2028 is the Unicode line separator, so the blank check has to know more than the ASCII
    // spaces.
    EXPECT_FALSE(store->addItem(VaultItemKind::login, "Name", "", "", " \n\t\u2028", ""));
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(store->statusMessage(), "Local vault ready");
    // A refused add stops before the disk and the keyring: neither a file nor a key comes of it.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(storedKey(), std::nullopt);
}

TEST_F(VaultStoreTest, AFileWithoutAKeyItemFailsToLoadAndMintsNoKey) {
    // A vault sealed under a key the keyring no longer holds.
    const std::string lostKey(32, '\x42');
    files::createFolders(file.parent_path());
    // The key has the proper 32 bytes and the file is well formed, so the missing key item is the
    // only reason for the load to fail.
    files::atomicWrite(file, sealVaultFile(lostKey, {}));
    const auto before = files::readFile(file);

    auto store = makeStore();
    EXPECT_TRUE(store->vaultUnreadable());
    EXPECT_EQ(store->statusMessage(), "Vault unavailable");
    EXPECT_EQ(store->errorMessage(), loadFailedText);
    EXPECT_EQ(storedKey(), std::nullopt);

    // Nothing replaces the file while it cannot be read, and a refused add is not listed.
    store->clearErrorMessage();
    // The error was cleared first, so the text checked below can only come from this add.
    EXPECT_FALSE(store->addItem(VaultItemKind::login, "Not saved", "", "", "pw", ""));
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(store->statusMessage(), "Save failed");
    EXPECT_EQ(store->errorMessage(), saveFailedText);
    // Even a delete that matches no item is a save, as the nonce test shows, and so it must be
    // refused here too.
    store->deleteItem(VaultItem{});
    EXPECT_EQ(store->statusMessage(), "Save failed");
    EXPECT_EQ(files::readFile(file), before);
    EXPECT_EQ(storedKey(), std::nullopt);

    // Once the key is back, the next Vault screen opens the vault.
    keychain::storeItem({"com.quillmere.companion.vault", "vault-key-v1"}, lostKey, "key");
    // The same store object tries again. The file was sealed with an empty list, so only
    // vaultUnreadable tells this good load from the failed one.
    store->reloadIfUnreadable();
    EXPECT_FALSE(store->vaultUnreadable());
    EXPECT_EQ(store->statusMessage(), "Local vault ready");
    EXPECT_TRUE(store->items().empty());
}

TEST_F(VaultStoreTest, ALockedKeyringFailsTheLoadAndLeavesFileAndKeyAlone) {
    auto store = makeStore();
    store->addItem(VaultItemKind::login, "A", "", "", "pw", "");
    const auto before = files::readFile(file);
    // Taken before the keyring is locked, because the file is opened with it at the end while the
    // keyring is still locked.
    const auto key = storedKey();
    keyring.lockLoginCollection();

    auto locked = makeStore();
    EXPECT_TRUE(locked->vaultUnreadable());
    EXPECT_EQ(locked->errorMessage(), loadFailedText);
    EXPECT_FALSE(locked->addItem(VaultItemKind::login, "B", "", "", "pw", ""));
    EXPECT_EQ(files::readFile(file), before);
    // The first store still holds its key's place: a save now fails too, mints nothing.
    EXPECT_FALSE(store->addItem(VaultItemKind::login, "C", "", "", "pw", ""));
    EXPECT_EQ(store->statusMessage(), "Save failed");
    EXPECT_EQ(files::readFile(file), before);
    ASSERT_TRUE(key);
    const auto items = decodeVaultItems(openIndependently(file, *key));
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].title, "A");
}

TEST_F(VaultStoreTest, AnAddThatFailedWhileTheKeyringWasLockedIsSavedOnceAfterItIsUnlocked) {
    auto store = makeStore();
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "A", "", "", "pw", ""));
    const auto before = store->items();
    keyring.lockLoginCollection();
    EXPECT_FALSE(store->addItem(VaultItemKind::apiKey, "B", "", "", "sk", ""));
    EXPECT_EQ(store->statusMessage(), "Save failed");
    // The failed item must not stay in the list, or the retry below would save B twice.
    EXPECT_EQ(store->items(), before);

    // The screen kept the form: the same Add once the keyring answers again.
    keyring.unlockLoginCollection();
    EXPECT_TRUE(store->addItem(VaultItemKind::apiKey, "B", "", "", "sk", ""));
    const auto saved = decodeVaultItems(openIndependently(file, *storedKey()));
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].title, "B");
    EXPECT_EQ(saved[1].title, "A");
    EXPECT_EQ(store->items(), saved);
}

TEST_F(VaultStoreTest, TwoProcessesThatLoadedTheSameFileKeepEachOthersItems) {
    auto store = makeStore();
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "Before both", "", "", "pw", ""));
    const auto go = folder.path() / "go";
    qm::testing::SpawnOptions options;
    options.executable = QM_VAULT_STORE_HELPER;
    options.arguments = {file.string(), "From the other process", go.string()};
    options.captureOutput = true;
    qm::testing::SpawnedProcess other(options);
    // Skips lines with other prefixes. It gives "no answer" when a single read gets no line, so
    // the 20 seconds apply to each line and not to the whole wait.
    const auto readOutcome = [&](const std::string& prefix) {
        while (const auto line = other.readLine(std::chrono::seconds(20))) {
            if (line->starts_with(prefix)) {
                return *line;
            }
        }
        return std::string("no answer");
    };
    // Waiting for this line makes sure the helper read the file while it held only "Before both".
    // Without it the helper might load after the next add, and the test would no longer show two
    // outdated copies being merged.
    ASSERT_EQ(readOutcome("loaded"), "loaded items=1");

    // Both stores have loaded; this one adds first, then the other, which waits while the lock
    // is held elsewhere and saves once it is let go.
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "From this process", "", "", "pw", ""));
    // The lock must be taken before the go file appears, since the helper looks for that file
    // every 5 ms and would otherwise save at once.
    HeldLock held(file);
    files::atomicWrite(go, "");
    // No line within 600 ms means that the helper is still waiting in its save; the file still
    // holds two items.
    EXPECT_EQ(other.readLine(std::chrono::milliseconds(600)), std::nullopt);
    EXPECT_EQ(titlesOf(decodeVaultItems(openIndependently(file, *storedKey()))).size(), 2U);
    held.release();
    ASSERT_EQ(readOutcome("saved"), "saved");
    // The helper had loaded only "Before both". That the middle title survives shows that a save
    // takes in the items now in the file and doesn't just write out the list it loaded.
    const std::vector<std::string> expected = {"From the other process", "From this process",
                                               "Before both"};
    EXPECT_EQ(titlesOf(decodeVaultItems(openIndependently(file, *storedKey()))), expected);

    // And this store, whose file changed under it, keeps the other's item with its next change.
    store->deleteItem(store->items().back());
    const std::vector<std::string> afterDelete = {"From the other process", "From this process"};
    EXPECT_EQ(titlesOf(decodeVaultItems(openIndependently(file, *storedKey()))), afterDelete);
    EXPECT_EQ(titlesOf(store->items()), afterDelete);
}

TEST_F(VaultStoreTest, ASaveWaitsForTheLockAWhileAndThenFails) {
    struct Case {
        const char* name;
        std::chrono::milliseconds heldFor;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"let go during the wait", std::chrono::milliseconds(300), true},
        {"held past the wait", std::chrono::milliseconds(4000), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each round starts without items, though the key of an earlier round stays in the
        // keyring. On the first round there is nothing to remove, which is no error.
        fs::remove(file);
        auto store = makeStore();
        ASSERT_TRUE(store->addItem(VaultItemKind::login, "A", "", "", "pw", ""));
        const auto before = files::readFile(file);
        // Taken only after the first add, which needs the lock itself.
        HeldLock held(file);
        std::thread letGo([&] {
            std::this_thread::sleep_for(test.heldFor);
            held.release();
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(store->addItem(VaultItemKind::login, "B", "", "", "pw", ""), test.saved);
        const auto waited = std::chrono::steady_clock::now() - started;
        // Joined before any check that could leave the loop body, because destroying a thread that
        // is still joinable ends the program. In the second case this waits out the rest of the 4
        // seconds.
        letGo.join();
        // Waited for the holder; when it never let go, given up well before it did.
        EXPECT_GE(waited, std::min<std::chrono::nanoseconds>(test.heldFor / 2,
                                                             std::chrono::milliseconds(1500)));
        // Less than the 4000 ms of the long hold, so a failed save must have given up by itself.
        EXPECT_LT(waited, std::chrono::milliseconds(3500));
        if (test.saved) {
            EXPECT_EQ(titlesOf(store->items()), (std::vector<std::string>{"B", "A"}));
        } else {
            EXPECT_EQ(store->statusMessage(), "Save failed");
            EXPECT_EQ(store->errorMessage(), saveFailedText);
            EXPECT_TRUE(files::readFile(file) == before);
            EXPECT_EQ(titlesOf(store->items()), std::vector<std::string>{"A"});
        }
    }
}

TEST_F(VaultStoreTest, ObserversAreToldAfterTheLockIsLetGo) {
    auto store = makeStore();
    // One that saves again when told of the first save: it gets the lock (no deadlock).
    bool again = true;
    const auto saver = store->observe([&] {
        // exchange clears the flag before the nested add, whose own notification would otherwise
        // add again without end.
        if (std::exchange(again, false)) {
            EXPECT_TRUE(store->addItem(VaultItemKind::login, "From an observer", "", "", "pw", ""));
        }
    });
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "A", "", "", "pw", ""));
    store->unobserve(saver);
    const std::vector<std::string> both = {"From an observer", "A"};
    // A was already saved when the observer ran, so the nested item lies above it.
    EXPECT_EQ(titlesOf(store->items()), both);
    EXPECT_EQ(titlesOf(decodeVaultItems(openIndependently(file, *storedKey()))), both);

    // One that fails: its failure is its own, the save stands.
    const auto failing = store->observe([] { throw std::runtime_error("observer failed"); });
    // The exception comes out through addItem, but only after the file was written: B is the third
    // item counted below. A caller therefore can't take a throw to mean that nothing was saved.
    EXPECT_THROW(store->addItem(VaultItemKind::login, "B", "", "", "pw", ""), std::runtime_error);
    store->unobserve(failing);
    EXPECT_EQ(store->statusMessage(), "Saved locally");
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(decodeVaultItems(openIndependently(file, *storedKey())).size(), 3U);
}

TEST_F(VaultStoreTest, AFileGoneSinceTheLoadIsMadeAgainWithTheItemsHeld) {
    auto store = makeStore();
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "A", "", "", "pw", ""));
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "B", "", "", "pw", ""));
    // A missing file is treated differently from an unreadable one: there is nothing to merge or
    // to protect, so the list in memory is written in full.
    fs::remove(file);
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "C", "", "", "pw", ""));
    const std::vector<std::string> all = {"C", "B", "A"};
    EXPECT_EQ(titlesOf(store->items()), all);
    EXPECT_EQ(titlesOf(decodeVaultItems(openIndependently(file, *storedKey()))), all);
}

TEST_F(VaultStoreTest, AFileReplacedUnderTheStoreByOneItCannotOpenIsNotOverwritten) {
    auto store = makeStore();
    ASSERT_TRUE(store->addItem(VaultItemKind::login, "A", "", "", "pw", ""));
    // Sealed under another key of the right length. This store loaded well, so the refusal has to
    // come from reading the file again during the save.
    const auto foreign = sealVaultFile(std::string(32, '\x42'), {});
    files::atomicWrite(file, foreign);
    EXPECT_FALSE(store->addItem(VaultItemKind::login, "B", "", "", "pw", ""));
    EXPECT_EQ(store->statusMessage(), "Save failed");
    EXPECT_EQ(files::readFile(file), foreign);
    ASSERT_EQ(store->items().size(), 1U);
    EXPECT_EQ(store->items()[0].title, "A");
}

TEST_F(VaultStoreTest, DamagedOrForeignFilesFailToLoadAndStayAsTheyAre) {
    auto store = makeStore();
    store->addItem(VaultItemKind::login, "A", "", "", "pw", "");
    const auto key = *storedKey();
    const auto good = files::readFile(file);
    auto flipped = good;
    // Flips the lowest bit of the last byte, which belongs to the tag; nonce and ciphertext stay
    // intact.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    // The first three cases fail before there is any plaintext; 27 bytes is one short of the 28
    // that nonce and tag need. The others are sealed with the right key, so they open and must be
    // refused when the JSON is decoded.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"shorter than nonce and tag", good.substr(0, 27)},
        {"tag does not verify", flipped},
        {"not an array", crypto::aesGcmSeal(key, R"({"id":1})")},
        {"not JSON", crypto::aesGcmSeal(key, "[{")},
        {"an item without notes",
         crypto::aesGcmSeal(key, R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"Login",)"
                                 R"("title":"t","username":"","url":"","secret":"s",)"
                                 R"("createdAt":1.5,"updatedAt":1.5}])")},
        {"an unknown kind",
         crypto::aesGcmSeal(key, R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"Card",)"
                                 R"("title":"t","username":"","url":"","secret":"s","notes":"",)"
                                 R"("createdAt":1.5,"updatedAt":1.5}])")},
    };
    for (const auto& [name, bytes] : cases) {
        files::atomicWrite(file, bytes);
        auto damaged = makeStore();
        EXPECT_TRUE(damaged->vaultUnreadable()) << name;
        EXPECT_TRUE(damaged->items().empty()) << name;
        EXPECT_EQ(damaged->errorMessage(), loadFailedText) << name;
        // The add is tried only for its effect on the disk: the damaged bytes and the key must
        // both stay, so that the file can still be recovered.
        damaged->addItem(VaultItemKind::login, "B", "", "", "pw", "");
        EXPECT_EQ(files::readFile(file), bytes) << name;
        EXPECT_EQ(*storedKey(), key) << name;
    }
}

TEST_F(VaultStoreTest, NoLocationFailsTheLoadAndEverySave) {
    // Without a path there is no file to read or write, and the store still has to answer with its
    // usual messages and not throw.
    VaultStore store(VaultKeychain::standard(), std::nullopt, handoff);
    EXPECT_EQ(store.statusMessage(), "Vault unavailable");
    EXPECT_FALSE(store.addItem(VaultItemKind::login, "A", "", "", "pw", ""));
    EXPECT_EQ(store.statusMessage(), "Save failed");
}

TEST_F(VaultStoreTest, CopiesAndFillsReportByTheirOutcome) {
    auto store = makeStore();
    store->addItem(VaultItemKind::login, "Mail", "", "", "hunter2", "");
    // A copy, used for all the fills below.
    const auto item = store->items()[0];
    int notified = 0;
    const auto id = store->observe([&] { ++notified; });

    // Blank text is ignored altogether: no handoff, no new status, no notice to observers.
    store->copyText(" \n ", "blank");
    EXPECT_TRUE(handoff.copied.empty());
    EXPECT_EQ(store->statusMessage(), "Saved locally");
    EXPECT_EQ(notified, 0);
    store->copyText(" pw ", "generated secret");
    // Passed on with its spaces, as only the check for blank text disregards them.
    EXPECT_EQ(handoff.copied, std::vector<std::string>{" pw "});
    EXPECT_EQ(store->statusMessage(), "Copied generated secret");
    EXPECT_EQ(notified, 1);
    handoff.copied.clear();

    struct Case {
        AutofillResult answer;
        std::string status;
        bool error;
        std::vector<std::string> copied;
    };
    // Only the answer without a target falls back to copying the secret, and it counts as no
    // error. The last two copy nothing and set an error.
    const std::vector<Case> cases = {
        {AutofillResult::filled("gedit"), "Filled Mail into gedit", false, {}},
        {AutofillResult::noTarget(), "No target app remembered; copied Mail", false, {"hunter2"}},
        {AutofillResult::needsAccessibility(), "Synthesized input not allowed", true, {}},
        {AutofillResult::targetLost("gedit"), "Not filled", true, {}},
    };
    for (const auto& [answer, status, error, copied] : cases) {
        // What the previous case left behind is cleared, so that each row is judged by its own
        // outcome.
        store->clearErrorMessage();
        handoff.copied.clear();
        handoff.answer = answer;
        std::optional<AutofillResult> reported;
        store->fillSecret(item, [&](AutofillResult result) { reported = result; });
        EXPECT_EQ(reported, answer);
        EXPECT_EQ(store->statusMessage(), status);
        EXPECT_EQ(store->errorMessage().has_value(), error) << status;
        EXPECT_EQ(handoff.copied, copied) << status;
    }
    // One for each case: the store hands every fill over and lets the answer decide the rest.
    EXPECT_EQ(handoff.filled.size(), 4U);
    store->unobserve(id);
}

TEST_F(VaultStoreTest, TheVaultFileStaysOwnerOnlyAcrossSaves) {
    auto store = makeStore();
    store->addItem(VaultItemKind::login, "A", "", "", "pw", "");
    ::chmod(file.c_str(), 0644);
    // The mode was widened by hand just before. The save must set 0600 again and not carry over
    // the mode of the file it replaces.
    store->addItem(VaultItemKind::login, "B", "", "", "pw", "");
    EXPECT_EQ(modeOf(file), 0600U);
}

} // namespace
} // namespace qm::vault
