/*
 * Finds entries in the two filter tables, by enum value or by raw value, and maps a task's status
 * word to a symbol and a tint. The tables are the single source for labels and raw values, so the
 * lookups need no switch of their own.
 */
#include "screens/workspace/TaskFilters.hpp"

#include <algorithm>

namespace qm::screens {

namespace {

// The result is dereferenced at once, so every enumerator needs an entry in its table; add the
// entry together with a new filter value. The reference points into the table itself and stays
// valid.
template <class Cases, class Filter>
const auto& findCase(const Cases& cases, Filter filter) {
    return *std::find_if(cases.begin(), cases.end(),
                         [filter](const auto& entry) { return entry.filter == filter; });
}

template <class Cases>
auto fromRawValue(const Cases& cases, std::string_view rawValue)
    -> std::optional<decltype(cases.front().filter)> {
    for (const auto& entry : cases) {
        if (entry.rawValue == rawValue) {
            return entry.filter;
        }
    }
    return std::nullopt;
}

} // namespace

const TaskFilterCase& caseOf(TaskFilter filter) {
    return findCase(taskFilterCases, filter);
}

const TaskStatusFilterCase& caseOf(TaskStatusFilter filter) {
    return findCase(taskStatusFilterCases, filter);
}

std::optional<TaskFilter> taskFilterFromRawValue(std::string_view rawValue) {
    return fromRawValue(taskFilterCases, rawValue);
}

std::optional<TaskStatusFilter> taskStatusFilterFromRawValue(std::string_view rawValue) {
    return fromRawValue(taskStatusFilterCases, rawValue);
}

std::optional<std::string> apiValue(TaskStatusFilter filter) {
    // The table does hold a raw value for this case, but it must not go out as a status. For
    // inProgress the result is "IN_PROGRESS".
    if (filter == TaskStatusFilter::any) {
        return std::nullopt;
    }
    return std::string(caseOf(filter).rawValue);
}

TaskStatusLook taskStatusLook(std::string_view status) {
    if (status == "DONE") {
        return {"checkmark.circle.fill", StatusTint::green};
    }
    if (status == "BLOCKED") {
        return {"exclamationmark.octagon.fill", StatusTint::red};
    }
    if (status == "IN_PROGRESS") {
        return {"play.circle.fill", StatusTint::blue};
    }
    if (status == "WAITING") {
        return {"clock.fill", StatusTint::amber};
    }
    return {"circle", StatusTint::secondary};
}

} // namespace qm::screens
