#include "vault/ui/AccessRequestPanel.hpp"

#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "platform/text/Unicode.hpp"
#include "vault/autofill/AutofillService.hpp"
#include "vault/ui/AccessRequestList.hpp"
#include "vault/ui/FittedListView.hpp"
#include "vault/ui/FlatButton.hpp"
#include "vault/ui/SharedVault.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

namespace qm::vault {

namespace {

void logLine(const std::string& line) {
    std::cout << "[VaultRequests] " << line << std::endl;
}

} // namespace

AccessRequestPanel::AccessRequestPanel(SharedVault& vault, std::filesystem::path queueFile,
                                       QWidget* parent)
    : QWidget(parent)
    , vault_(vault)
    , queueFile_(std::move(queueFile))
    , poll_(queueFile_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        look::plainLabel("AI access requests", look::textFont(look::TextStyle::headline)));
    auto* explanation = look::plainLabel(
        "Requests are read from a local queue. The requester gets status only; Companion fills "
        "or copies the secret locally.",
        look::textFont(look::TextStyle::caption), look::secondaryText());
    explanation->setWordWrap(true);
    titles->addWidget(explanation);
    header->addLayout(titles, 1);
    auto* refreshButton = new FlatButton("Refresh");
    header->addWidget(refreshButton);
    layout->addLayout(header);

    auto* manual = new QHBoxLayout;
    requestTitle_ = new QLineEdit;
    requestTitle_->setPlaceholderText("Secret name requested by Codex");
    requestReason_ = new QLineEdit;
    requestReason_->setPlaceholderText("Reason");
    requestTitle_->setAccessibleName(requestTitle_->placeholderText());
    requestReason_->setAccessibleName(requestReason_->placeholderText());
    request_ = new QPushButton(look::symbolIcon("hand.raised"), "Request");
    request_->setAutoDefault(true);
    manual->addWidget(requestTitle_, 1);
    manual->addWidget(requestReason_, 1);
    manual->addWidget(request_);
    layout->addLayout(manual);

    empty_ = look::plainLabel("No pending secret requests.", look::textFont(look::TextStyle::body),
                              look::secondaryText());
    layout->addWidget(empty_);
    model_ = new AccessRequestListModel(this);
    auto* delegate = new AccessRequestDelegate(this);
    list_ = new FittedListView;
    list_->setListName("AI access requests");
    list_->setSpacing(4);
    list_->setModel(model_);
    list_->setItemDelegate(delegate);
    layout->addWidget(list_);

    connect(model_, &QAbstractItemModel::modelReset, list_, &FittedListView::fitToRows);
    connect(refreshButton, &QPushButton::clicked, this, &AccessRequestPanel::reload);
    connect(requestTitle_, &QLineEdit::textChanged, this, &AccessRequestPanel::updateControls);
    connect(request_, &QPushButton::clicked, this, &AccessRequestPanel::sendManualRequest);
    connect(delegate, &AccessRequestDelegate::actionRequested, this, [this](int row, int action) {
        // Carried out after the click is handled (an action may replace the rows), on the
        // request clicked, wherever the list has moved it by then.
        const Uuid id = model_->request(row).id;
        QTimer::singleShot(0, this, [this, id, action] {
            const auto at = rowOf(id);
            if (!at) {
                return;
            }
            switch (action) {
            case AccessRequestDelegate::approveFill:
                approveFill(*at);
                break;
            case AccessRequestDelegate::approveCopy:
                approveCopy(*at);
                break;
            case AccessRequestDelegate::deny:
                deny(*at);
                break;
            default:
                break;
            }
        });
    });
    connect(delegate, &AccessRequestDelegate::pickerRequested, this, &AccessRequestPanel::choose);
    connect(list_, &FittedListView::controlActivated, this,
            [this, delegate](int row, int control, QRect rect) {
                if (control == AccessRequestDelegate::picker) {
                    choose(row, rect);
                } else {
                    emit delegate->actionRequested(row, control);
                }
            });
    connect(&vault_, &SharedVault::changed, this,
            [this] { model_->setItems(vault_.store().items()); });
    connect(&vault_.autofill(), &AutofillService::targetChanged, this,
            [this] { model_->setTargetAppName(vault_.autofill().targetAppName()); });

    model_->setItems(vault_.store().items());
    model_->setTargetAppName(vault_.autofill().targetAppName());
    updateControls();

    timer_.setInterval(refreshIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AccessRequestPanel::refresh);
    timer_.start();
    reload();
}

AccessRequestPanel::~AccessRequestPanel() = default;

const std::vector<VaultAccessRequest>& AccessRequestPanel::accessRequests() const {
    return model_->requests();
}

void AccessRequestPanel::show(std::vector<VaultAccessRequest> requests) {
    model_->setRequests(std::move(requests));
    // Asked of the model, as the parameter has been moved from. The label and the list take turns:
    // exactly one is set visible.
    const bool none = model_->requests().empty();
    empty_->setVisible(none);
    list_->setVisible(!none);
}

// For lists returned by a write, which are shown without reading the file again. The poll is reset
// because the rows no longer come from its last read.
void AccessRequestPanel::showChanged(std::vector<VaultAccessRequest> requests) {
    show(std::move(requests));
    poll_.reset();
}

// Resets the poll first so that the read does not depend on what was seen before. If it still
// yields nothing, the list is shown empty.
void AccessRequestPanel::reload() {
    poll_.reset();
    show(poll_.poll().value_or(std::vector<VaultAccessRequest>{}));
}

// Runs on each timer tick. Unlike in reload(), a poll without a result leaves the rows as they
// are. An equal list is skipped too, since showing it would reset the model and lay out the rows
// again for nothing.
void AccessRequestPanel::refresh() {
    auto read = poll_.poll();
    if (read && *read != model_->requests()) {
        show(std::move(*read));
    }
}

// Request stays disabled while the title is empty or only whitespace. sendManualRequest relies on
// this and does not check the title itself.
void AccessRequestPanel::updateControls() {
    request_->setEnabled(!text::trimmed(requestTitle_->text().toStdString()).empty());
}

void AccessRequestPanel::sendManualRequest() {
    const VaultAccessRequest request{Uuid::random(),
                                     requestTitle_->text().toStdString(),
                                     "Manual / AI",
                                     requestReason_->text().toStdString(),
                                     VaultAccessRequestStatus::pending,
                                     time::LocalDate::now(),
                                     std::nullopt};
    // The new request goes to the front of the list modifyAll supplies, not of the rows shown,
    // which may be older than the file.
    auto result = VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& list) {
            list.insert(list.begin(), request);
            return true;
        },
        queueFile_);
    showChanged(std::move(result.requests));
    // Clearing the title fires textChanged, which disables Request again through updateControls.
    requestTitle_->clear();
    requestReason_->clear();
}

// Reads the file, not the model, whose rows may lag behind by a timer interval. A request that is
// no longer in the file counts as not pending.
bool AccessRequestPanel::stillPending(const Uuid& id) const {
    for (const auto& request : VaultAccessRequest::loadAll(queueFile_)) {
        if (request.id == id) {
            return request.status == VaultAccessRequestStatus::pending;
        }
    }
    return false;
}

// Uses nothing of a panel, so a fill callback can record its result after the panel is gone. The
// pending test runs inside modifyAll, so the first decision stands: approving a request that is
// already denied finds no match, returns false and leaves the list as it was.
std::vector<VaultAccessRequest>
AccessRequestPanel::recordDecision(const std::filesystem::path& file, const Uuid& id,
                                   VaultAccessRequestStatus status) {
    auto result = VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& list) {
            for (auto& request : list) {
                if (request.id == id && request.status == VaultAccessRequestStatus::pending) {
                    request.status = status;
                    request.resolvedAt = time::LocalDate::now();
                    return true;
                }
            }
            return false;
        },
        file);
    logLine("decision id=" + id.string() + " status=" + std::string(json::rawValue(status)) +
            " recorded=" + (result.altered ? "1" : "0"));
    // The move is spelled out because a member of a local object is not moved implicitly on
    // return.
    return std::move(result.requests);
}

// The gate both approvals pass: an item must be selected, no fill may be running for the request,
// and the file must still show it as pending. The file is read last, only once the cheaper tests
// have passed.
std::optional<VaultItem> AccessRequestPanel::itemToHandOver(const Uuid& id, int row) {
    auto item = model_->selectedItem(row);
    if (!item || vault_.fillingRequests().contains(id)) {
        return std::nullopt;
    }
    // Decided meanwhile, in another window or by an earlier click: nothing is handed over.
    if (!stillPending(id)) {
        reload();
        return std::nullopt;
    }
    return item;
}

// Works on copies of the request and the item, so both stay valid if the model's rows or items are
// replaced on the way.
void AccessRequestPanel::approveFill(int row) {
    const auto request = model_->request(row);
    const auto item = itemToHandOver(request.id, row);
    if (!item) {
        return;
    }
    // Entered before the fill starts, so the callback finds the id to erase even if it runs at
    // once.
    vault_.fillingRequests().insert(request.id);
    // The callback may outlive the panel and the vault. Both are held by QPointer, which becomes
    // null when its object is destroyed, while the path and the id are captured by value. The
    // decision is therefore recorded even if the panel has been closed.
    QPointer<AccessRequestPanel> self(this);
    QPointer<SharedVault> vault(&vault_);
    const auto file = queueFile_;
    const auto id = request.id;
    vault_.store().fillSecret(*item, [self, vault, file, id](AutofillResult result) {
        std::optional<VaultAccessRequestStatus> status;
        if (result.which == AutofillResult::Case::filled) {
            status = VaultAccessRequestStatus::approvedFilled;
        } else if (result.which == AutofillResult::Case::noTarget) {
            status = VaultAccessRequestStatus::approvedCopied;
        }
        // Input not allowed, or the target left the front: the request stays pending.
        std::optional<std::vector<VaultAccessRequest>> now;
        // Without a status nothing is written, and now stays empty, so the rows are not touched
        // either.
        if (status) {
            now = recordDecision(file, id, *status);
        }
        // Erased whatever the result was, as an id left behind would block every later approval or
        // denial of a request that is still pending. It follows the write, so the id is not
        // released while the file still lacks the decision.
        if (SharedVault* shared = vault.data(); shared != nullptr) {
            shared->fillingRequests().erase(id);
        }
        if (AccessRequestPanel* panel = self.data(); panel != nullptr && now) {
            panel->showChanged(std::move(*now));
        }
    });
}

void AccessRequestPanel::approveCopy(int row) {
    const auto request = model_->request(row);
    const auto item = itemToHandOver(request.id, row);
    if (!item) {
        return;
    }
    // Copying and recording happen within this one call, so no entry in fillingRequests is made.
    vault_.store().copyText(item->secret, item->title);
    showChanged(recordDecision(queueFile_, request.id, VaultAccessRequestStatus::approvedCopied));
}

// Needs no stillPending check, because nothing is handed over and recordDecision skips a request
// already decided. A running fill blocks the denial, since its result is still to be recorded.
void AccessRequestPanel::deny(int row) {
    const auto id = model_->request(row).id;
    if (vault_.fillingRequests().contains(id)) {
        return;
    }
    showChanged(recordDecision(queueFile_, id, VaultAccessRequestStatus::denied));
}

std::optional<int> AccessRequestPanel::rowOf(const Uuid& id) const {
    const auto& list = model_->requests();
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (list[index].id == id) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

void AccessRequestPanel::chooseFor(const Uuid& requestId, std::optional<Uuid> item) {
    // By id: the list may have been replaced while the menu was open.
    if (const auto row = rowOf(requestId)) {
        model_->choose(*row, item);
    }
}

// popup() returns at once, so the timer can replace the rows while the menu is open; the actions
// therefore capture ids, not the row. The menu deletes itself when closed.
void AccessRequestPanel::choose(int row, QRect anchor) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto selected = model_->selectedItem(row);
    const auto requestId = model_->request(row).id;
    auto* none = menu->addAction("Choose vault item");
    none->setCheckable(true);
    none->setChecked(!selected);
    connect(none, &QAction::triggered, this,
            [this, requestId] { chooseFor(requestId, std::nullopt); });
    // A single & in a menu text marks the shortcut letter, so it is doubled: "R&D" is passed as
    // "R&&D" and reads "R&D".
    for (const auto& item : model_->items()) {
        // Item titles are the user's own, still shown as plain text.
        auto* action = menu->addAction(QString::fromStdString(item.title).replace('&', "&&"));
        action->setCheckable(true);
        action->setChecked(selected && selected->id == item.id);
        connect(action, &QAction::triggered, this,
                [this, requestId, itemId = item.id] { chooseFor(requestId, itemId); });
    }
    // The anchor is in viewport coordinates and popup() takes screen coordinates; the bottom left
    // corner opens the menu just below the picker.
    menu->popup(list_->viewport()->mapToGlobal(anchor.bottomLeft()));
}

} // namespace qm::vault
