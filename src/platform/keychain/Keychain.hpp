#pragma once

// One secret item of the user's Secret Service (GNOME Keyring, KWallet's Secret Service, ...),
// addressed by two attributes, "service" and "account".
//
// Reads never prompt and never unlock: an item that exists but sits in a locked collection, a
// session without a Secret Service, and any D-Bus error are failures (KeychainError), never "no
// item". Writes go to the default collection and fail, without prompting, while it is locked.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::keychain {

class KeychainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ItemAddress {
    std::string service;
    std::string account;
};

// The item's data; absent when the Secret Service answered that no such item exists.
// Throws KeychainError on every other outcome.
std::optional<std::string> readItem(const ItemAddress& address);

// Stores `data` as the item's data in the default collection, replacing an item with the same
// address there. `label` is what keyring managers show. Throws KeychainError.
void storeItem(const ItemAddress& address, std::string_view data, std::string_view label);

} // namespace qm::keychain
