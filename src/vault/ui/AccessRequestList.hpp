#pragma once

// The access requests: a model over the queue as last read or written, the vault's items and
// each row's chosen item, and the delegate that draws a request as a card with its status and,
// while pending, the item picker and Approve + Fill, Copy and Deny.

#include "vault/VaultAccessRequest.hpp"
#include "vault/VaultItem.hpp"
#include "vault/ui/FittedListView.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <map>
#include <optional>
#include <vector>

namespace qm::vault {

class AccessRequestListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the list shown; a row seen for the first time takes the proposal as its choice.
    void setRequests(std::vector<VaultAccessRequest> requests);
    void setItems(std::vector<VaultItem> items);
    void setTargetAppName(std::optional<QString> name);
    // The row's choice: an item id, or none ("Choose vault item").
    void choose(int row, std::optional<Uuid> item);

    const std::vector<VaultAccessRequest>& requests() const { return requests_; }
    const std::vector<VaultItem>& items() const { return items_; }
    const std::optional<QString>& targetAppName() const { return targetAppName_; }
    const VaultAccessRequest& request(int row) const {
        return requests_.at(static_cast<std::size_t>(row));
    }
    // The chosen item while it exists, else the current proposal.
    std::optional<VaultItem> selectedItem(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void refreshAll();

    std::vector<VaultAccessRequest> requests_;
    std::vector<VaultItem> items_;
    std::optional<QString> targetAppName_;
    // Per request id: the row's choice, set to the proposal when the row is first shown.
    std::map<Uuid, std::optional<Uuid>> choices_;
};

class AccessRequestDelegate : public QStyledItemDelegate, public RowControlSource {
    Q_OBJECT

public:
    // `picker` is the row's "Vault item" picker.
    enum Action { approveFill = 1, approveCopy = 2, deny = 3, picker = 4 };

    explicit AccessRequestDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    std::vector<RowButton> rowControls(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const override;

signals:
    void actionRequested(int row, int action);
    // The picker of `row` was clicked; `anchor` is its rectangle in the view's viewport.
    void pickerRequested(int row, QRect anchor);
};

// The abbreviated date and the shortened time, in the user's locale.
QString requestDateText(time::LocalDate date);

} // namespace qm::vault
