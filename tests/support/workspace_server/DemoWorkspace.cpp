/*
 * Builds a small demo workspace as JSON values: projects first, then tasks that embed a short
 * reference to their project, inbox entries and the repositories of one project. Ids, titles and
 * counts are literals, while dates are computed from the clock, so the data looks equally fresh on
 * whichever day it is built. The projects have to be filled in before the tasks, which read from
 * them.
 */
#include "platform/time/Time.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

namespace qm::testing {
namespace {

// A negative count gives a moment in the past: -1 is exactly 24 hours ago. The clock is read on
// each call, so equal offsets may still differ slightly.
std::string daysFromNow(int days) {
    return time::formatISO8601(std::chrono::system_clock::now() + std::chrono::days(days));
}

// Copies the fields a task carries about its project, so a project passed here needs an id, a name
// and a slug.
json::Value reference(const json::Value& project) {
    return {{"id", project.at("id")}, {"name", project.at("name")}, {"slug", project.at("slug")}};
}

} // namespace

WorkspaceSeed demoWorkspace() {
    WorkspaceSeed seed;
    const json::Value area{{"id", "area_product"}, {"name", "Product"}, {"icon", "shippingbox"}};
    // The figures under "_count" are written by hand and have to follow the task list below: Atlas
    // says 3 for task_1 to task_3, Harbor 2, Lumen 1. Finished and cancelled tasks count too.
    // Harbor's one blocker matches task_4.
    seed.projects = {
        {{"id", "proj_atlas"},
         {"name", "Atlas Migration"},
         {"slug", "atlas-migration"},
         {"description", "Move the billing services onto the new cluster."},
         {"objective", "All billing traffic on the new cluster by the end of the quarter."},
         {"status", "ACTIVE"},
         {"health", "ON_TRACK"},
         {"priority", "HIGH"},
         {"progress", 60},
         {"currentFocus", "Cut-over rehearsal"},
         {"nextAction", "Book the rehearsal window"},
         {"lastActivityAt", daysFromNow(-1)},
         {"targetDate", daysFromNow(30)},
         {"summary", "Rehearsal planned; two services left to move."},
         {"area", area},
         {"_count", {{"tasks", 3}, {"blockers", 0}, {"ideas", 2}}}},
        {{"id", "proj_harbor"},
         {"name", "Harbor Docs"},
         {"slug", "harbor-docs"},
         {"objective", "A handbook every new engineer can follow alone."},
         {"status", "ACTIVE"},
         {"health", "BLOCKED"},
         {"priority", "MEDIUM"},
         {"progress", 25},
         {"blockerSummary", "Waiting for the security review of the setup guide."},
         {"lastActivityAt", daysFromNow(-4)},
         {"_count", {{"tasks", 2}, {"blockers", 1}, {"ideas", 0}}}},
        {{"id", "proj_lumen"},
         {"name", "Lumen Research"},
         {"slug", "lumen-research"},
         {"status", "ACTIVE"},
         {"health", "AT_RISK"},
         {"priority", "LOW"},
         {"progress", 10},
         {"nextAction", "Summarise the interviews"},
         {"_count", {{"tasks", 1}, {"blockers", 0}, {"ideas", 5}}}},
        {{"id", "proj_old"},
         {"name", "Legacy Portal"},
         {"slug", "legacy-portal"},
         {"status", "ARCHIVED"},
         {"health", "ON_TRACK"},
         {"priority", "LOW"},
         {"progress", 100},
         {"_count", {{"tasks", 0}, {"blockers", 0}, {"ideas", 0}}}},
    };
    // These refer to elements of seed.projects by position, so reordering the projects would
    // attach tasks to the wrong ones, and the list must stay unchanged while the references are in
    // use.
    const auto& atlas = seed.projects[0];
    const auto& harbor = seed.projects[1];
    const auto& lumen = seed.projects[2];
    // task_1 falls due in two days, while task_2 and task_4 are overdue by one and three. task_5
    // has no due date, and task_7 has a null project, so it belongs to none.
    seed.tasks = {
        {{"id", "task_1"},
         {"title", "Book the rehearsal window"},
         {"status", "TODO"},
         {"priority", "HIGH"},
         {"dueDate", daysFromNow(2)},
         {"project", reference(atlas)},
         {"createdAt", daysFromNow(-6)}},
        {{"id", "task_2"},
         {"title", "Move the invoice service"},
         {"description", "Includes the nightly export job."},
         {"status", "IN_PROGRESS"},
         {"priority", "HIGH"},
         {"dueDate", daysFromNow(-1)},
         {"project", reference(atlas)}},
        {{"id", "task_3"},
         {"title", "Retire the old load balancer"},
         {"status", "DONE"},
         {"priority", "MEDIUM"},
         {"completedAt", daysFromNow(-2)},
         {"project", reference(atlas)}},
        {{"id", "task_4"},
         {"title", "Answer the security review"},
         {"status", "BLOCKED"},
         {"priority", "URGENT"},
         {"dueDate", daysFromNow(-3)},
         {"project", reference(harbor)}},
        {{"id", "task_5"},
         {"title", "Draft the setup chapter"},
         {"status", "WAITING"},
         {"priority", "MEDIUM"},
         {"project", reference(harbor)}},
        {{"id", "task_6"},
         {"title", "Schedule interviews"},
         {"status", "CANCELLED"},
         {"priority", "LOW"},
         {"project", reference(lumen)}},
        {{"id", "task_7"},
         {"title", "Renew the team calendar"},
         {"status", "TODO"},
         {"priority", "LOW"},
         {"project", nullptr}},
    };
    // inbox_2 has no title, only its raw content. inbox_3 is the processed one, with a processing
    // time one day after its creation (-4 against -5).
    seed.inbox = {
        {{"id", "inbox_1"},
         {"title", "Idea for the cut-over"},
         {"rawContent", "Run the rehearsal on a Saturday morning with read-only billing."},
         {"sourceType", "NOTE"},
         {"processingStatus", "REVIEW_REQUIRED"},
         {"createdAt", daysFromNow(-1)}},
        {{"id", "inbox_2"},
         {"rawContent", "Interview notes: customers want exports by e-mail."},
         {"sourceType", "NOTE"},
         {"processingStatus", "NEW"},
         {"createdAt", daysFromNow(-2)}},
        {{"id", "inbox_3"},
         {"title", "Article on handbooks"},
         {"rawContent", "A long read about onboarding handbooks."},
         {"sourceType", "URL"},
         {"sourceUrl", "https://example.com/handbooks"},
         {"processingStatus", "PROCESSED"},
         {"createdAt", daysFromNow(-5)},
         {"processedAt", daysFromNow(-4)}},
    };
    // The key must equal a project's id. One of the two entries is primary, and the second has no
    // default branch.
    seed.repositories["proj_atlas"] = {
        {{"id", "repo_billing"},
         {"name", "billing-services"},
         {"provider", "GITHUB"},
         {"remoteUrl", "https://example.com/acme/billing-services.git"},
         {"defaultBranch", "main"},
         {"isPrimary", true}},
        {{"id", "repo_infra"},
         {"name", "cluster-config"},
         {"provider", "GITLAB"},
         {"remoteUrl", "https://example.com/acme/cluster-config.git"},
         {"isPrimary", false}},
    };
    return seed;
}

} // namespace qm::testing
