/*
 * Holds the title and icon name of each workspace section in one table and answers the lookups
 * from it. A section is turned into its row by its number, while a text is matched by scanning the
 * titles.
 */
#include "app/shell/WorkspaceSection.hpp"

namespace qm::shell {

namespace {

struct SectionEntry {
    WorkspaceSection section;
    std::string_view rawValue;
    std::string_view icon;
};

// Rows must follow the order of the enumerators, because entry() indexes by the enumerator's
// value: tasks is 6, so it has to be the seventh row.
constexpr std::array<SectionEntry, 10> sectionTable{{
    {WorkspaceSection::overview, "Overview", "rectangle.grid.2x2"},
    {WorkspaceSection::projects, "Projects", "folder"},
    {WorkspaceSection::voiceMeetings, "Voice + Meetings", "waveform.and.mic"},
    {WorkspaceSection::capture, "Capture", "square.and.pencil"},
    {WorkspaceSection::vault, "Vault", "key"},
    {WorkspaceSection::ask, "Ask", "sparkle.magnifyingglass"},
    {WorkspaceSection::tasks, "Tasks", "checklist"},
    {WorkspaceSection::repository, "Repository", "point.3.connected.trianglepath.dotted"},
    {WorkspaceSection::indexDiagnostics, "Index Diagnostics", "stethoscope"},
    {WorkspaceSection::web, "Web", "globe"},
}};

const SectionEntry& entry(WorkspaceSection section) {
    return sectionTable[static_cast<std::size_t>(section)];
}

} // namespace

const std::array<WorkspaceSection, 10>& allWorkspaceSections() {
    // Derived from the table at compile time, so both share one order; being static, it outlives
    // the returned reference.
    static constexpr std::array<WorkspaceSection, 10> sections = [] {
        std::array<WorkspaceSection, 10> result{};
        for (std::size_t i = 0; i < sectionTable.size(); ++i) {
            result[i] = sectionTable[i].section;
        }
        return result;
    }();
    return sections;
}

std::string_view rawValue(WorkspaceSection section) {
    return entry(section).rawValue;
}

std::string_view icon(WorkspaceSection section) {
    return entry(section).icon;
}

std::optional<WorkspaceSection> workspaceSection(std::string_view text) {
    for (const auto& candidate : sectionTable) {
        // The match is case-sensitive: "Tasks" is found, "tasks" gives an absent result.
        if (candidate.rawValue == text) {
            return candidate.section;
        }
    }
    return std::nullopt;
}

} // namespace qm::shell
