#include "vault/ui/VaultView.hpp"

#include "look/HeaderBlock.hpp"
#include "look/Palette.hpp"
#include "look/PanelStyle.hpp"
#include "look/TextStyles.hpp"
#include "vault/ui/AccessRequestPanel.hpp"
#include "vault/ui/FittedListView.hpp"
#include "vault/ui/SharedVault.hpp"
#include "vault/ui/VaultAddForm.hpp"
#include "vault/ui/VaultItemList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::vault {

namespace {

// Stacks up to three widgets, skipping null ones. The layout makes the holder their parent, so
// whoever places the holder takes ownership of them all.
QWidget* column(QWidget* first, QWidget* second = nullptr, QWidget* third = nullptr) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (auto* widget : {first, second, third}) {
        if (widget != nullptr) {
            layout->addWidget(widget);
        }
    }
    return holder;
}

} // namespace

VaultView::VaultView(QWidget* parent)
    : VaultView(SharedVault::instance(), VaultAccessRequest::requestQueueURL(), parent) {}

VaultView::VaultView(SharedVault& vault, std::filesystem::path queueFile, QWidget* parent)
    : QScrollArea(parent)
    , vault_(vault) {
    vault_.screenShown();

    setAccessibleName("Vault");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, look::quillPaper());
    content->setPalette(palette);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    layout->addWidget(new look::HeaderBlock(
        "Vault", "Passwords, API keys and secure notes kept in the local Companion vault."));

    addForm_ = new VaultAddForm(vault_);
    layout->addWidget(look::panelStyle(column(addForm_)));
    requestPanel_ = new AccessRequestPanel(vault_, std::move(queueFile));
    layout->addWidget(look::panelStyle(column(requestPanel_)));

    auto* itemsHeader = new QWidget;
    auto* headerLayout = new QHBoxLayout(itemsHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(
        look::plainLabel("Saved secrets", look::textFont(look::TextStyle::headline)));
    headerLayout->addStretch(1);
    count_ = look::plainLabel("0", look::textFont(look::TextStyle::caption, QFont::DemiBold),
                              look::secondaryText());
    headerLayout->addWidget(count_);
    noItems_ = look::plainLabel("No vault items yet.", look::textFont(look::TextStyle::body),
                                look::secondaryText());
    itemsModel_ = new VaultItemListModel(this);
    auto* delegate = new VaultItemDelegate(this);
    itemsList_ = new FittedListView;
    itemsList_->setListName("Saved secrets");
    itemsList_->setSpacing(5);
    itemsList_->setModel(itemsModel_);
    itemsList_->setItemDelegate(delegate);
    layout->addWidget(look::panelStyle(column(itemsHeader, noItems_, itemsList_)));
    layout->addStretch(1);
    setWidget(content);

    connect(itemsModel_, &QAbstractItemModel::modelReset, itemsList_, &FittedListView::fitToRows);
    connect(itemsList_, &FittedListView::copyRequested, this, [this](int row, int control) {
        if (control == VaultItemDelegate::secret || control == VaultItemDelegate::copy) {
            copyItem(row);
        }
    });
    connect(itemsList_, &FittedListView::controlActivated, delegate,
            &VaultItemDelegate::actionRequested);
    connect(delegate, &VaultItemDelegate::actionRequested, this, [this](int row, int action) {
        // Carried out after the click is handled (a delete replaces the rows), on the item
        // clicked.
        const Uuid id = itemsModel_->item(row).id;
        QTimer::singleShot(0, this, [this, id, action] {
            const auto at = itemsModel_->rowOf(id);
            if (!at) {
                return;
            }
            switch (action) {
            case VaultItemDelegate::toggleReveal:
                toggleReveal(*at);
                break;
            case VaultItemDelegate::copy:
                copyItem(*at);
                break;
            case VaultItemDelegate::remove:
                deleteItem(*at);
                break;
            default:
                break;
            }
        });
    });
    connect(&vault_, &SharedVault::changed, this, &VaultView::storeChanged);
    storeChanged();
}

VaultView::~VaultView() = default;

// Shows either the list or the empty note, never both. The model takes the items and the revealed
// ids by value, so a change to revealedIDs_ appears only after another call.
void VaultView::showItems() {
    const auto& items = vault_.store().items();
    count_->setText(QString::number(items.size()));
    noItems_->setVisible(items.empty());
    itemsList_->setVisible(!items.empty());
    itemsModel_->setItems(items, revealedIDs_);
}

void VaultView::storeChanged() {
    showItems();
    addForm_->showStatus();
    const auto& error = vault_.store().errorMessage();
    if (!error) {
        return;
    }
    // The pointer becomes null by itself once the alert is deleted, so a further error reuses an
    // open alert instead of stacking a second one.
    if (QMessageBox* open = alert_.data(); open != nullptr) {
        open->setText(QString::fromStdString(*error));
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::NoIcon, "Vault", QString::fromStdString(*error),
                                  QMessageBox::NoButton, this);
    // Keeps Qt from reading markup into the message.
    alert->setTextFormat(Qt::PlainText);
    alert->addButton("OK", QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Any way the alert closes clears the error; the status line keeps the last outcome.
    connect(alert, &QMessageBox::finished, this, [this] { vault_.store().clearErrorMessage(); });
    alert_ = alert;
    // Returns at once, unlike exec, so the caller is not held until the user answers.
    alert->open();
}

void VaultView::toggleReveal(int row) {
    const auto id = itemsModel_->item(row).id;
    // erase returns the number removed: 0 means the secret was masked, so its id is added. The
    // store is not touched, hence showItems rather than storeChanged. A row out of range throws
    // from the model.
    if (!revealedIDs_.erase(id)) {
        revealedIDs_.insert(id);
    }
    showItems();
}

void VaultView::copyItem(int row) {
    const auto item = itemsModel_->item(row);
    vault_.store().copyText(item.secret, item.title);
}

void VaultView::deleteItem(int row) {
    // A copy, because the delete replaces the model's rows while the item is still in use.
    const auto item = itemsModel_->item(row);
    // Done before the delete, so the refresh that follows already hands the model a set without
    // this id.
    revealedIDs_.erase(item.id);
    vault_.store().deleteItem(item);
}

} // namespace qm::vault
