#pragma once

// The rows of the workspace window's sidebar: one per section, then the "Projects" heading and
// one row per project of the first twelve. Section rows are selectable; project rows act as
// buttons and carry no selection.

#include "app/shell/WorkspaceSection.hpp"
#include "client/WorkspaceRecords.hpp"

#include <QAbstractListModel>
#include <QIcon>

#include <map>
#include <optional>
#include <vector>

namespace qm::shell {

class SidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { section, projectsHeading, project };

    // The number of projects the sidebar lists at most.
    static constexpr std::size_t projectLimit = 12;

    explicit SidebarModel(QObject* parent = nullptr);

    // Keeps the first twelve, in order.
    void setProjects(const std::vector<client::Project>& projects);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    RowKind kind(int row) const;
    std::optional<WorkspaceSection> section(int row) const;
    // The project of a project row.
    const client::Project* project(int row) const;
    int rowOf(WorkspaceSection section) const;
    // Project rows by the project's place in the list (0 for the first) and back.
    int projectRow(int projectIndex) const;
    int projectIndex(int row) const;
    int projectRowCount() const { return static_cast<int>(projects_.size()); }

private:
    std::vector<client::Project> projects_;
    // Each section's symbol, drawn once: the view asks for it on every paint.
    std::map<WorkspaceSection, QIcon> icons_;
};

} // namespace qm::shell
