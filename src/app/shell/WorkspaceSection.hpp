#pragma once

// The ten sections of the workspace window, in sidebar order.

#include <array>
#include <optional>
#include <string_view>

namespace qm::shell {

enum class WorkspaceSection {
    overview,
    projects,
    voiceMeetings,
    capture,
    vault,
    ask,
    tasks,
    repository,
    indexDiagnostics,
    web,
};

// Every section in declared order.
const std::array<WorkspaceSection, 10>& allWorkspaceSections();
// The raw value, which is also the title and the identity ("Voice + Meetings").
std::string_view rawValue(WorkspaceSection section);
// The symbol name of the section's icon.
std::string_view icon(WorkspaceSection section);
// The section whose raw value is exactly `text`.
std::optional<WorkspaceSection> workspaceSection(std::string_view text);

} // namespace qm::shell
