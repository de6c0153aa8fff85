// What each task filter sends and how each status is drawn.

#include "screens/workspace/TaskFilters.hpp"

#include <gtest/gtest.h>

namespace qm::screens {
namespace {

// Checks that raw filter names are matched exactly, case included, that a status filter sends its
// own raw value except for "any", which sends nothing, and that a task status maps to a symbol and
// a tint. The functions are called directly, with no server or window.
TEST(TaskFiltersTest, OnlyExactRawValuesNameAFilterAndAnyStatusIsNeverSent) {
    EXPECT_EQ(taskFilterFromRawValue("overdue"), TaskFilter::overdue);
    EXPECT_EQ(taskFilterFromRawValue("Open"), std::nullopt);
    EXPECT_EQ(taskStatusFilterFromRawValue("IN_PROGRESS"), TaskStatusFilter::inProgress);
    EXPECT_EQ(taskStatusFilterFromRawValue("done"), std::nullopt);
    EXPECT_EQ(apiValue(TaskStatusFilter::any), std::nullopt);
    for (const auto& entry : taskStatusFilterCases) {
        if (entry.filter != TaskStatusFilter::any) {
            EXPECT_EQ(apiValue(entry.filter), std::string(entry.rawValue));
        }
    }
}

TEST(TaskFiltersTest, StatusesAreDrawnByExactMatch) {
    const struct {
        const char* status;
        std::string_view symbol;
        StatusTint tint;
    } cases[] = {
        {"DONE", "checkmark.circle.fill", StatusTint::green},
        {"BLOCKED", "exclamationmark.octagon.fill", StatusTint::red},
        {"IN_PROGRESS", "play.circle.fill", StatusTint::blue},
        {"WAITING", "clock.fill", StatusTint::amber},
        {"TODO", "circle", StatusTint::secondary},
        {"CANCELLED", "circle", StatusTint::secondary},
        {"done", "circle", StatusTint::secondary},
        {"", "circle", StatusTint::secondary},
    };
    for (const auto& entry : cases) {
        const TaskStatusLook look = taskStatusLook(entry.status);
        EXPECT_EQ(look.symbol, entry.symbol) << entry.status;
        EXPECT_EQ(look.tint, entry.tint) << entry.status;
    }
}

} // namespace
} // namespace qm::screens
