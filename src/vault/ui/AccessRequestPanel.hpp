#pragma once

// The Vault screen's access-request panel: the queue file read when shown, on Refresh and
// every 2 seconds (only when the file changed), a manual request, and the decisions on each
// pending request. A decision applies only to a request still pending in the file at that
// moment, and a request being filled takes no second decision, so two windows or a double click
// never decide one request twice. Nothing goes back to the requester.

#include "vault/AutofillResult.hpp"
#include "vault/VaultAccessRequestPoll.hpp"
#include "vault/VaultItem.hpp"

#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <set>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::vault {

class AccessRequestListModel;
class FittedListView;
class SharedVault;

class AccessRequestPanel : public QWidget {
    Q_OBJECT

public:
    AccessRequestPanel(SharedVault& vault, std::filesystem::path queueFile,
                       QWidget* parent = nullptr);
    ~AccessRequestPanel() override;

    static constexpr int refreshIntervalMs = 2000;

    // The reload: the file's entries, assigned whatever they are.
    void reload();
    // The periodic refresh: the file's entries when they differ from the list shown.
    void refresh();

    const std::vector<VaultAccessRequest>& accessRequests() const;
    AccessRequestListModel& model() { return *model_; }

    // The decisions on the row's request (the row's actions).
    void approveFill(int row);
    void approveCopy(int row);
    void deny(int row);

    // Records `status` on the request `id` when the file still holds it as pending; returns the
    // list as it now stands. Used also when the panel is gone by the time a fill ends.
    static std::vector<VaultAccessRequest> recordDecision(const std::filesystem::path& file,
                                                          const Uuid& id,
                                                          VaultAccessRequestStatus status);

private:
    void show(std::vector<VaultAccessRequest> requests);
    // Shows the list a change of the panel left: what was written, or what was meant to be
    // when the write failed; the next refresh then reads the file whatever its identity.
    void showChanged(std::vector<VaultAccessRequest> requests);
    void sendManualRequest();
    void choose(int row, QRect anchor);
    void chooseFor(const Uuid& requestId, std::optional<Uuid> item);
    std::optional<int> rowOf(const Uuid& id) const;
    bool stillPending(const Uuid& id) const;
    // The row's chosen item when the request may be approved now: it has an item, no fill of it
    // is under way and the queue file still holds it pending (else the list is read again).
    std::optional<VaultItem> itemToHandOver(const Uuid& id, int row);
    void updateControls();

    SharedVault& vault_;
    std::filesystem::path queueFile_;
    VaultAccessRequestPoll poll_;
    QTimer timer_;
    AccessRequestListModel* model_ = nullptr;
    FittedListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLineEdit* requestTitle_ = nullptr;
    QLineEdit* requestReason_ = nullptr;
    QPushButton* request_ = nullptr;
};

} // namespace qm::vault
