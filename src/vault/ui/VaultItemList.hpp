#pragma once

// The saved secrets: a model over the store's items (newest first) and the delegate that draws
// each as a card, its secret masked unless revealed, with Reveal/Hide, Copy and Delete.

#include "vault/VaultItem.hpp"
#include "vault/ui/FittedListView.hpp"
#include "vault/ui/RowPainting.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <set>
#include <vector>

namespace qm::vault {

class VaultItemListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(std::vector<VaultItem> items, std::set<Uuid> revealed);

    int rowCount(const QModelIndex& parent = {}) const override;
    // The title as the display text; the secret never leaves the model through data().
    QVariant data(const QModelIndex& index, int role) const override;

    const VaultItem& item(int row) const { return items_.at(static_cast<std::size_t>(row)); }
    bool isRevealed(int row) const { return revealed_.contains(item(row).id); }
    std::optional<int> rowOf(const Uuid& id) const;

private:
    std::vector<VaultItem> items_;
    std::set<Uuid> revealed_;
};

// The text shown in place of a masked secret: "•" once per character, at least 8, at most 24.
QString maskedSecret(const std::string& secret);

class VaultItemDelegate : public QStyledItemDelegate, public RowControlSource {
    Q_OBJECT

public:
    // `secret` is the revealed secret's text, which can be focused (selected) and copied.
    enum Action { toggleReveal = 1, copy = 2, remove = 3, secret = 4 };

    explicit VaultItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    std::vector<RowButton> rowControls(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const override;

signals:
    void actionRequested(int row, int action);
};

} // namespace qm::vault
