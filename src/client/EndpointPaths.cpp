/*
 * Builds request paths from caller values, encoding each value once as it is inserted, so the
 * results must not be encoded again.
 */
#include "client/EndpointPaths.hpp"

#include "client/PercentEncoding.hpp"

namespace qm::client {
namespace {

void appendItem(std::string& query, std::string_view name, std::string_view value) {
    if (!query.empty()) {
        query += '&';
    }
    query += encodeQueryComponent(name);
    query += '=';
    query += encodeQueryComponent(value);
}

} // namespace

std::string projectsPath(bool includeArchived) {
    return includeArchived ? "/api/projects?archived=true" : "/api/projects?archived=false";
}

std::string projectRepositoriesPath(std::string_view projectID) {
    // An id "a/b" gives "/api/projects/a%2Fb/repositories", still one segment.
    return "/api/projects/" + encodePathSegment(projectID) + "/repositories";
}

std::string tasksPath(std::string_view filter, const std::optional<std::string>& projectID,
                      const std::optional<std::string>& status) {
    std::string query;
    // The filter is sent even when empty. With filter "open", project "a&b" and a blank status the
    // result is "/api/tasks?filter=open&projectId=a%26b".
    appendItem(query, "filter", filter);
    if (projectID && !isBlank(*projectID)) {
        appendItem(query, "projectId", *projectID);
    }
    if (status && !isBlank(*status)) {
        appendItem(query, "status", *status);
    }
    return "/api/tasks?" + query;
}

} // namespace qm::client
