/*
 * Gives each vault failure one fixed text and hands the same text to the exception base, so what()
 * reveals no underlying cause.
 */
#include "vault/VaultStoreError.hpp"

#include <string>

namespace qm::vault {

VaultStoreError::VaultStoreError(Case which)
    : std::runtime_error(std::string(description(which)))
    , case_(which) {}

std::string_view VaultStoreError::description(Case which) {
    switch (which) {
    case Case::keyUnavailable:
        return "The local vault key is unavailable.";
    case Case::saveFailed:
        return "The local vault could not be saved.";
    case Case::loadFailed:
        return "The local vault could not be opened.";
    }
    // Reached only by a value outside the enumerators.
    return "The local vault could not be opened.";
}

} // namespace qm::vault
