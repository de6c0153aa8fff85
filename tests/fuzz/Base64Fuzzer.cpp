// Strict Base64: whatever decodes is the one canonical text of its bytes, and any bytes
// encode to a text that decodes back to them.

#include "fuzz/FuzzCheck.hpp"
#include "platform/crypto/Crypto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    const auto input = fuzz::textOf(data, size);

    if (const auto decoded = crypto::base64Decode(input)) {
        fuzz::require(crypto::base64Encode(*decoded) == input,
                      "decoded Base64 does not re-encode to the same text");
    }

    const auto encoded = crypto::base64Encode(input);
    const auto back = crypto::base64Decode(encoded);
    fuzz::require(back.has_value() && *back == input, "encoded bytes do not decode back");
    return 0;
}
