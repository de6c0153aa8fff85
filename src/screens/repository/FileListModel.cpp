/*
 * Holds the paths and ids of the file records as two parallel lists, and filters the rows by path.
 * A source row is therefore also the record's index in the vector it was filled from, and callers
 * count on that.
 */
#include "screens/repository/FileListModel.hpp"

namespace qm::screens {

void FileListModel::setFiles(const std::vector<index::RepositoryFile>* files) {
    // The reset is announced for null as well, so attached views drop their old rows.
    beginResetModel();
    paths_.clear();
    ids_.clear();
    if (files) {
        paths_.reserve(static_cast<qsizetype>(files->size()));
        ids_.reserve(static_cast<qsizetype>(files->size()));
        for (const auto& file : *files) {
            paths_.push_back(QString::fromStdString(file.relativePath));
            ids_.push_back(QString::fromStdString(file.id));
        }
    }
    endResetModel();
}

int FileListModel::rowOf(const QString& id) const {
    return static_cast<int>(ids_.indexOf(id));
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(paths_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return paths_[index.row()];
    case idRole:
        return ids_[index.row()];
    default:
        return {};
    }
}

FileFilterModel::FileFilterModel(FileListModel& files, QObject* parent)
    : QSortFilterProxyModel(parent)
    , files_(files) {
    setSourceModel(&files);
}

void FileFilterModel::setQuery(const QString& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    // Makes the proxy ask filterAcceptsRow again for the source rows.
    invalidateFilter();
}

bool FileFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return query_.isEmpty() || files_.path(sourceRow).contains(query_, Qt::CaseInsensitive);
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // A hint one pixel wide never exceeds the viewport; only the height is taken from the base
    // class.
    return {1, QStyledItemDelegate::sizeHint(option, index).height()};
}

} // namespace qm::screens
