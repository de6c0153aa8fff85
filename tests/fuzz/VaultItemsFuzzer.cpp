// The vault's plaintext, the decrypted JSON list of items, whatever bytes it holds: reading
// either gives complete items or fails with a decode error, never anything else; a list that
// reads survives its own written form unchanged.

#include "fuzz/FuzzCheck.hpp"
#include "vault/VaultItem.hpp"

#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    const auto bytes = fuzz::textOf(data, size);
    std::optional<std::vector<vault::VaultItem>> items;
    try {
        items = vault::decodeVaultItems(bytes);
    } catch (const json::DecodeError&) {
        return 0;
    }
    const auto written = vault::encodeVaultItems(*items);
    fuzz::require(vault::decodeVaultItems(written) == *items, "vault items change through JSON");
    fuzz::require(vault::encodeVaultItems(vault::decodeVaultItems(written)) == written,
                  "the written form of vault items is not stable");
    return 0;
}
