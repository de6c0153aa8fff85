// The vault file reader. Any bytes as a file fail to open with loadFailed (a tag cannot be
// forged), never another error; the same bytes sealed under the key open exactly when they read
// as a list of items, to that list; and a sealed file with one byte changed never opens.

#include "fuzz/FuzzCheck.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "vault/VaultFile.hpp"
#include "vault/VaultStoreError.hpp"

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;

const std::string key(32, '\x5a');

std::optional<std::vector<vault::VaultItem>> openOrNothing(std::string_view file) {
    try {
        return vault::openVaultFile(key, file);
    } catch (const vault::VaultStoreError& error) {
        fuzz::require(error.which() == vault::VaultStoreError::Case::loadFailed,
                      "a vault file failed with another case than loadFailed");
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::textOf(data, size);
    fuzz::require(!openOrNothing(bytes), "bytes that were never sealed opened as a vault");

    std::optional<std::vector<vault::VaultItem>> expected;
    try {
        expected = vault::decodeVaultItems(bytes);
    } catch (const json::DecodeError&) {
    }
    const auto sealed = crypto::aesGcmSeal(key, bytes);
    fuzz::require(openOrNothing(sealed) == expected,
                  "a sealed plaintext opened differently from how it reads");
    if (size > 0) {
        auto changed = sealed;
        const auto position = data[0] % changed.size();
        changed[position] = static_cast<char>(changed[position] ^ 0x20);
        fuzz::require(!openOrNothing(changed), "a changed vault file opened");
    }
    return 0;
}
