#pragma once

// The Index Diagnostics file list: one row per file record of the snapshot in stored order,
// and the filter that keeps the rows whose path contains the search text, ignoring case.

#include "repository_index/RepositoryIndexModels.hpp"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include <vector>

namespace qm::screens {

class FileListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Absent: no rows.
    void setFiles(const std::vector<index::RepositoryFile>* files);
    const QString& path(int row) const { return paths_[row]; }
    // The row of the first file with the id; -1 for none.
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList paths_;
    QStringList ids_;
};

class FileFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit FileFilterModel(FileListModel& files, QObject* parent = nullptr);

    // Used as typed, without trimming; empty keeps every row.
    void setQuery(const QString& query);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    FileListModel& files_;
    QString query_;
};

// A path row as wide as the list, whatever its length: a long path is elided as the view says
// instead of widening the rows past the list.
class FileRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qm::screens
