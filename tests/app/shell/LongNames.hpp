#pragma once

// The demo workspace with records whose texts run long, first in every list: a project with a
// long name, objective, focus, blocker, next action and summary; a task with a long title and
// description; an inbox entry with a long title and content. Screens must wrap or elide them,
// never widen the page.

#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <string>

namespace qm::testing {

inline std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += (i > 0 ? " " : "") + text;
    }
    return result;
}

inline const std::string& longProjectName() {
    static const std::string name = "Quarterly migration of the accounts receivable reconciliation "
                                    "services onto the shared platform-infrastructure-cluster";
    return name;
}

inline WorkspaceSeed longNamesWorkspace() {
    WorkspaceSeed seed = demoWorkspace();
    const json::Value project{
        {"id", "proj_long"},
        {"name", longProjectName()},
        {"slug", "accounts-receivable-reconciliation-migration"},
        {"description", repeated("Every reconciliation job moves with its schedules.", 6)},
        {"objective", repeated("All receivable reconciliation traffic on the shared cluster.", 4)},
        {"status", "IN_PROGRESS"},
        {"health", "NEEDS_ATTENTION"},
        {"priority", "URGENT"},
        {"progress", 100},
        {"currentFocus", repeated("Rehearse the cut-over of the nightly ledger export.", 4)},
        {"nextAction", repeated("Book the rehearsal window with finance operations.", 4)},
        {"blockerSummary", repeated("Waiting for the auditors to sign off the data copy.", 4)},
        {"summary", repeated("Two of the nine services are moved; the ledger export is next.", 8)},
        {"_count", {{"tasks", 1}, {"blockers", 1}, {"ideas", 0}}}};
    seed.projects.insert(seed.projects.begin(), project);
    seed.tasks.insert(
        seed.tasks.begin(),
        json::Value{
            {"id", "task_long"},
            {"title", repeated("Move the ledger export and its retry schedule", 3)},
            {"description", repeated("The export must keep its nightly window.", 8)},
            {"status", "IN_PROGRESS"},
            {"priority", "URGENT"},
            {"project", {{"id", "proj_long"}, {"name", longProjectName()}, {"slug", "long"}}}});
    seed.inbox.insert(
        seed.inbox.begin(),
        json::Value{
            {"id", "inbox_long"},
            {"title", repeated("Notes from the reconciliation workshop with finance", 3)},
            {"rawContent", repeated("We walked through every ledger job and its owner.", 12)},
            {"sourceType", "NOTE"},
            {"processingStatus", "REVIEW_REQUIRED"}});
    return seed;
}

} // namespace qm::testing
