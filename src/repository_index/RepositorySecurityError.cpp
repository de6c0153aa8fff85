/*
 * Maps each error case to one fixed English sentence and passes that sentence to the runtime_error
 * base, so what() and description() agree for the same case.
 */
#include "repository_index/RepositorySecurityError.hpp"

#include <string>

namespace qm::index {

std::string_view RepositorySecurityError::description(Case errorCase) noexcept {
    switch (errorCase) {
    case Case::invalidRoot:
        return "Choose an existing directory.";
    case Case::notGitRepository:
        return "Choose a Git repository.";
    case Case::unsafeRoot:
        return "System and credential directories cannot be indexed.";
    case Case::pathEscapesRoot:
        return "A path resolves outside the authorized repository.";
    case Case::staleBookmark:
        return "This repository permission has expired. Reselect the repository to continue.";
    case Case::repositoryUnavailable:
        return "The authorized repository is no longer available. Reconnect it and try again.";
    // These three cases share one text, so code that must tell them apart has to compare
    // errorCase(), not what().
    case Case::authorizationNeedsMigration:
    case Case::invalidBookmark:
    case Case::securityScopeDenied:
        return "Quillmere Companion could not restore access to this local folder.";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "";
}

RepositorySecurityError::RepositorySecurityError(Case errorCase)
    : std::runtime_error(std::string(description(errorCase)))
    , case_(errorCase) {}

} // namespace qm::index
