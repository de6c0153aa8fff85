#pragma once

// The Vault screen's add form: type, name, username and URL (not for secure notes), the secret
// with Generate, Show/Hide and Copy, notes, the store's status line, Clear and Add to vault.

#include "vault/VaultItem.hpp"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm::vault {

class SharedVault;

class VaultAddForm : public QWidget {
    Q_OBJECT

public:
    explicit VaultAddForm(SharedVault& vault, QWidget* parent = nullptr);

    VaultItemKind kind() const { return kind_; }
    void setKind(VaultItemKind kind);

    // The store's status line changed.
    void showStatus();

private:
    void add();
    void clearForm();
    void generate();
    void copySecret();
    void setShowSecret(bool shown);
    void updateControls();
    void fitNotes();

    SharedVault& vault_;
    VaultItemKind kind_ = VaultItemKind::login;
    bool showSecret_ = false;
    QButtonGroup* kinds_ = nullptr;
    QLineEdit* title_ = nullptr;
    QWidget* accountFields_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* secret_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* add_ = nullptr;
};

} // namespace qm::vault
