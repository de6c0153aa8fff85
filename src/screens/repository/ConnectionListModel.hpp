#pragma once

// The Repository screen's sidebar list: one row per connection in stored order, its display
// name over its project text and status text, drawn by TwoLineDelegate.

#include "repository_index/RepositoryConnectionModels.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace qm::screens {

class ConnectionListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { idRole = Qt::UserRole + 1, subtitleRole };

    using QAbstractListModel::QAbstractListModel;

    void setConnections(std::vector<index::LocalRepositoryConnection> connections);
    // The row of the first connection with `id`; -1 for none.
    int rowOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<index::LocalRepositoryConnection> connections_;
};

// A title in medium weight over a caption-sized secondary line (subtitleRole).
class TwoLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qm::screens
