/*
 * Presents sections, a heading and projects as one flat list whose row numbers alone tell what a
 * row is. Rows 0 to 9 are the sections, row 10 is the heading and projects start at row 11; kind()
 * applies that rule, and data() and flags() branch on it. The sections and their icons are fixed
 * at construction, while setProjects() replaces the block of rows at the end and tells the views
 * about it.
 */
#include "app/shell/SidebarModel.hpp"

#include "look/Palette.hpp"
#include "look/StatusDot.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"

#include <QGuiApplication>

namespace qm::shell {

namespace {

// Must equal the size of allWorkspaceSections(), as every row calculation below starts from it.
constexpr int sectionCount = 10;

} // namespace

SidebarModel::SidebarModel(QObject* parent)
    : QAbstractListModel(parent) {
    for (const auto each : allWorkspaceSections()) {
        // White on the selected row's accent, as its text is.
        QIcon symbol = look::symbolIcon(icon(each), look::quillBlue());
        // The pixmap is drawn for the device pixel ratio the application has when the model is
        // made.
        symbol.addPixmap(look::symbolPixmap(icon(each), 16, Qt::white, qGuiApp->devicePixelRatio(),
                                            look::accent()),
                         QIcon::Selected);
        icons_.emplace(each, symbol);
    }
}

void SidebarModel::setProjects(const std::vector<client::Project>& projects) {
    const auto count = std::min(projects.size(), projectLimit);
    std::vector<client::Project> next(projects.begin(),
                                      projects.begin() + static_cast<std::ptrdiff_t>(count));
    // The trimmed lists are compared, so a change beyond the twelfth project causes no row
    // changes.
    if (next == projects_) {
        return;
    }
    const int first = sectionCount + 1;
    // Removing and inserting only the project rows, rather than resetting the model, leaves the
    // section rows and their selection alone. With three old projects, rows 11 to 13 go. An empty
    // list is skipped because its last row would come before its first, a range Qt does not
    // accept.
    if (!projects_.empty()) {
        beginRemoveRows({}, first, first + static_cast<int>(projects_.size()) - 1);
        projects_.clear();
        endRemoveRows();
    }
    if (!next.empty()) {
        beginInsertRows({}, first, first + static_cast<int>(next.size()) - 1);
        projects_ = std::move(next);
        endInsertRows();
    }
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children of its own.
    return parent.isValid() ? 0 : sectionCount + 1 + static_cast<int>(projects_.size());
}

SidebarModel::RowKind SidebarModel::kind(int row) const {
    // No range check: a row past the end still counts as a project, and project() then gives null.
    if (row < sectionCount) {
        return RowKind::section;
    }
    return row == sectionCount ? RowKind::projectsHeading : RowKind::project;
}

std::optional<WorkspaceSection> SidebarModel::section(int row) const {
    if (row < 0 || row >= sectionCount) {
        return std::nullopt;
    }
    return allWorkspaceSections()[static_cast<std::size_t>(row)];
}

const client::Project* SidebarModel::project(int row) const {
    // Section rows and the heading give a negative offset (row 10 gives -1), which the check below
    // turns away.
    const int offset = projectIndex(row);
    if (offset < 0 || offset >= static_cast<int>(projects_.size())) {
        return nullptr;
    }
    return &projects_[static_cast<std::size_t>(offset)];
}

int SidebarModel::rowOf(WorkspaceSection section) const {
    // The enumerator's value is the row, which holds as long as the enumeration keeps the order of
    // allWorkspaceSections() and sets no values of its own.
    return static_cast<int>(section);
}

int SidebarModel::projectRow(int projectIndex) const {
    return sectionCount + 1 + projectIndex;
}

int SidebarModel::projectIndex(int row) const {
    return row - sectionCount - 1;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = index.row();
    switch (kind(row)) {
    case RowKind::section: {
        // Filled for a valid index: its row is not negative, and kind() has placed it below
        // sectionCount.
        const auto current = *section(row);
        if (role == Qt::DisplayRole) {
            const auto title = rawValue(current);
            return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        }
        if (role == Qt::DecorationRole) {
            return icons_.at(current);
        }
        return {};
    }
    case RowKind::projectsHeading:
        if (role == Qt::DisplayRole) {
            return QStringLiteral("Projects");
        }
        if (role == Qt::FontRole) {
            return look::textFont(look::TextStyle::caption, QFont::DemiBold);
        }
        if (role == Qt::ForegroundRole) {
            return look::secondaryText();
        }
        return {};
    case RowKind::project: {
        const auto* entry = project(row);
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(entry->name);
        }
        if (role == Qt::DecorationRole) {
            return look::StatusDot::pixmap(entry->health, qGuiApp->devicePixelRatio());
        }
        if (role == Qt::ToolTipRole) {
            return QString::fromStdString(entry->name);
        }
        return {};
    }
    }
    return {};
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    switch (kind(index.row())) {
    case RowKind::section:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case RowKind::projectsHeading:
        return Qt::NoItemFlags;
    case RowKind::project:
        // Enabled so that the view reports clicks on it, but not selectable, so it can never take
        // the selection from a section.
        return Qt::ItemIsEnabled;
    }
    return Qt::NoItemFlags;
}

} // namespace qm::shell
