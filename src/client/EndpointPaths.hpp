#pragma once

// The request paths of the endpoints that carry arguments, already percent-encoded.

#include <optional>
#include <string>
#include <string_view>

namespace qm::client {

// "/api/projects?archived=true" or "...=false".
std::string projectsPath(bool includeArchived);

// "/api/projects/" + the id as one encoded path segment + "/repositories".
std::string projectRepositoriesPath(std::string_view projectID);

// "/api/tasks?filter=..." then "&projectId=..." and "&status=..." for a project id and a status
// that are given and not blank; those are sent as given, not trimmed.
std::string tasksPath(std::string_view filter, const std::optional<std::string>& projectID,
                      const std::optional<std::string>& status);

} // namespace qm::client
