// The keychain layer against a real gnome-keyring on a private bus.

#include "platform/keychain/Keychain.hpp"
#include "support/keyring/PrivateKeyring.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using keychain::ItemAddress;
using qm::testing::PrivateKeyring;

// Shared by all the tests, which is why each one starts a keyring of its own.
const ItemAddress address{"com.quillmere.test", "key-v1"};

TEST(Keychain, StoresReadsAndReplacesBinaryData) {
    const PrivateKeyring keyring;
    // Holds only on a fresh keyring, and shows that a missing item is an empty result and not an
    // error.
    EXPECT_EQ(keychain::readItem(address), std::nullopt);

    // The length is explicit because the data starts with a NUL, which would otherwise give an
    // empty string.
    const std::string bytes("\x00\x01\xff binary\n\x7f", 12);
    keychain::storeItem(address, bytes, "test key");
    EXPECT_EQ(keychain::readItem(address), bytes);
    // This read and the next change one half of the address each, so both service and account must
    // match.
    EXPECT_EQ(keychain::readItem({address.service, "other"}), std::nullopt);
    EXPECT_EQ(keychain::readItem({"other", address.account}), std::nullopt);

    keychain::storeItem(address, "second", "test key");
    EXPECT_EQ(keychain::readItem(address), "second");
}

TEST(Keychain, AnItemInALockedCollectionIsAFailureNeverNoItem) {
    const PrivateKeyring keyring;
    keychain::storeItem(address, "kept", "test key");
    // Locked only after storing, so the item is known to exist when the read fails. A caller that
    // took this for a missing item might create a new key over the old one.
    keyring.lockLoginCollection();
    EXPECT_THROW(keychain::readItem(address), keychain::KeychainError);
    // Absent items stay absent: the search itself still answers.
    EXPECT_EQ(keychain::readItem({"absent", "absent"}), std::nullopt);
    EXPECT_THROW(keychain::storeItem(address, "replaced", "test key"), keychain::KeychainError);
}

// One bus per test process: GIO keeps its session connection for the process's life.
class KeychainWithout : public ::testing::TestWithParam<PrivateKeyring::Mode> {};

TEST_P(KeychainWithout, ASecretServiceFailsEveryCall) {
    const PrivateKeyring keyring(GetParam());
    // An unreachable service must throw too, not return the empty result that means no item.
    EXPECT_THROW(keychain::readItem(address), keychain::KeychainError);
    EXPECT_THROW(keychain::storeItem(address, "x", "test key"), keychain::KeychainError);
}

INSTANTIATE_TEST_SUITE_P(Sessions, KeychainWithout,
                         ::testing::Values(PrivateKeyring::Mode::noSecretService,
                                           PrivateKeyring::Mode::noBus));

} // namespace
