#pragma once

// The detail of one project: the header with its health, priority and progress, four tiles,
// the project note and the two web buttons; or, without a project, the empty state.

#include "look/PageScroll.hpp"
#include "state/AppState.hpp"

#include <optional>

namespace qm::screens {

class ProjectDetailView final : public look::PageScroll {
    Q_OBJECT

public:
    ProjectDetailView(app::AppState& state, QWidget* parent = nullptr);

    // Shows `project`, or the empty state when absent.
    void showProject(const std::optional<client::Project>& project);

private:
    QWidget* projectPanel(const client::Project& project);
    QWidget* emptyState();

    app::AppState& state_;
};

// The four tiles of a project: (title, value) in order.
std::vector<std::pair<QString, QString>> detailTiles(const client::Project& project);
// The note: the summary, else the description, else the hint text.
QString projectNote(const client::Project& project);

} // namespace qm::screens
