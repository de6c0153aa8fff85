#pragma once

// The Vault screen: the header, the add form, the access-request panel and the saved secrets
// (masked until revealed, with copy and delete). Every window's Vault screen shows the one
// application vault; its failures reach the user in the "Vault" alert.

#include "vault/VaultItem.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

#include <filesystem>
#include <set>

class QLabel;

namespace qm::vault {

class AccessRequestPanel;
class FittedListView;
class SharedVault;
class VaultAddForm;
class VaultItemListModel;

class VaultView : public QScrollArea {
    Q_OBJECT

public:
    // The screen over the application's vault and queue file.
    explicit VaultView(QWidget* parent = nullptr);
    VaultView(SharedVault& vault, std::filesystem::path queueFile, QWidget* parent = nullptr);
    ~VaultView() override;

    VaultAddForm& addForm() { return *addForm_; }
    AccessRequestPanel& requestPanel() { return *requestPanel_; }
    VaultItemListModel& itemsModel() { return *itemsModel_; }
    // The alert open now, if any.
    QMessageBox* alert() const { return alert_; }

    // A row's actions.
    void toggleReveal(int row);
    void copyItem(int row);
    void deleteItem(int row);

private:
    void storeChanged();
    void showItems();

    SharedVault& vault_;
    std::set<Uuid> revealedIDs_;
    VaultAddForm* addForm_ = nullptr;
    AccessRequestPanel* requestPanel_ = nullptr;
    VaultItemListModel* itemsModel_ = nullptr;
    FittedListView* itemsList_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* noItems_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace qm::vault
