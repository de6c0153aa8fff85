#pragma once

// The index engine's security and access errors; what() is the text shown to the user.

#include <stdexcept>
#include <string_view>

namespace qm::index {

class RepositorySecurityError : public std::runtime_error {
public:
    enum class Case {
        invalidRoot,
        notGitRepository,
        unsafeRoot,
        pathEscapesRoot,
        staleBookmark,
        repositoryUnavailable,
        authorizationNeedsMigration,
        invalidBookmark,
        securityScopeDenied,
    };

    explicit RepositorySecurityError(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    static std::string_view description(Case errorCase) noexcept;

    bool operator==(const RepositorySecurityError& other) const noexcept {
        return case_ == other.case_;
    }

private:
    Case case_;
};

} // namespace qm::index
