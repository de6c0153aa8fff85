#pragma once

// The Tasks screen's three filters and what each sends, and the symbol of a task's status.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm::screens {

enum class TaskFilter { open, overdue, all };

enum class TaskStatusFilter { any, todo, inProgress, waiting, blocked, done, cancelled };

struct TaskFilterCase {
    TaskFilter filter;
    // Sent as the "filter" query value.
    std::string_view rawValue;
    const char* label;
};

struct TaskStatusFilterCase {
    TaskStatusFilter filter;
    std::string_view rawValue;
    const char* label;
};

// Every case in picker order.
inline constexpr std::array<TaskFilterCase, 3> taskFilterCases{{
    {TaskFilter::open, "open", "Open"},
    {TaskFilter::overdue, "overdue", "Overdue"},
    {TaskFilter::all, "all", "All"},
}};

inline constexpr std::array<TaskStatusFilterCase, 7> taskStatusFilterCases{{
    {TaskStatusFilter::any, "any", "Any status"},
    {TaskStatusFilter::todo, "TODO", "Todo"},
    {TaskStatusFilter::inProgress, "IN_PROGRESS", "In progress"},
    {TaskStatusFilter::waiting, "WAITING", "Waiting"},
    {TaskStatusFilter::blocked, "BLOCKED", "Blocked"},
    {TaskStatusFilter::done, "DONE", "Done"},
    {TaskStatusFilter::cancelled, "CANCELLED", "Cancelled"},
}};

const TaskFilterCase& caseOf(TaskFilter filter);
const TaskStatusFilterCase& caseOf(TaskStatusFilter filter);

// Exact, case-sensitive raw values only.
std::optional<TaskFilter> taskFilterFromRawValue(std::string_view rawValue);
std::optional<TaskStatusFilter> taskStatusFilterFromRawValue(std::string_view rawValue);

// The status sent to the server: absent for `any`, the raw value otherwise.
std::optional<std::string> apiValue(TaskStatusFilter filter);

// The palette colour a task status is drawn in; `secondary` is the dimmed text colour.
enum class StatusTint { green, red, blue, amber, secondary };

struct TaskStatusLook {
    // The symbol image name.
    std::string_view symbol;
    StatusTint tint;
};

// By exact, case-sensitive comparison; "TODO", "CANCELLED" and anything unknown share a circle.
TaskStatusLook taskStatusLook(std::string_view status);

} // namespace qm::screens
