#pragma once

// The folder grant the state hands to the worker or publishes for a stored connection.

#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositorySecurityError.hpp"

namespace qm::app {

// Field by field; the display path is the connection's safe display path.
index::RepositoryAuthorization authorizationOf(const index::LocalRepositoryConnection& connection);
// The connection's bookmark was made in no mode or in another mode than this process uses.
bool needsRepair(const index::LocalRepositoryConnection& connection);

// The failures that mean the grant itself no longer opens the folder, shown with lostAccessText.
bool isLostAccess(index::RepositorySecurityError::Case errorCase);
inline constexpr const char* lostAccessText =
    "Quillmere Companion could not restore access to this local folder.";

} // namespace qm::app
