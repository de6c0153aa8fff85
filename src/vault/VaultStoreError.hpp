#pragma once

// The vault store's failures, each with its fixed user-facing description. The underlying
// cause never reaches the user.

#include <stdexcept>
#include <string_view>

namespace qm::vault {

class VaultStoreError : public std::runtime_error {
public:
    enum class Case { keyUnavailable, saveFailed, loadFailed };

    explicit VaultStoreError(Case which);

    Case which() const noexcept { return case_; }

    static std::string_view description(Case which);

private:
    Case case_;
};

} // namespace qm::vault
