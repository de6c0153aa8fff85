#pragma once

// The sheet that links the selected connection to a workspace project and one of the backend
// repositories the server registered for it. Choosing a project fetches that project's
// repositories; only the answer to the latest fetch for the project still chosen is shown. A
// single repository is chosen at once. "Link repository" stores the association through the
// state, with the backend remote scrubbed of any user information.

#include "client/WorkspaceRecords.hpp"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qm::app {
class AppState;
}

namespace qm::screens {

class ValueText;

class RepositoryLinkSheet final : public QDialog {
    Q_OBJECT

public:
    enum class LoadState { idle, loading, loaded, empty, failed };

    RepositoryLinkSheet(app::AppState& state, QWidget* parent = nullptr);

    // The user's choices, as the pickers make them.
    void chooseProject(const std::string& projectID);
    void chooseRepository(const std::string& repositoryID);
    // Starts, restarts or clears the fetch for the chosen project ("Retry" calls it too).
    void load();
    // "Link repository": stores the association and closes; nothing when a choice is gone.
    void link();
    // "Cancel" and Escape: stops the fetch and closes.
    void reject() override;

    LoadState loadState() const { return loadState_; }
    const std::string& projectID() const { return projectID_; }
    const std::string& repositoryID() const { return repositoryID_; }
    QComboBox& projectPicker() const { return *projectPicker_; }
    QComboBox& repositoryPicker() const { return *repositoryPicker_; }
    QPushButton& linkButton() const { return *linkButton_; }
    QPushButton& retryButton() const { return *retryButton_; }
    QLabel& matchLabel() const { return *matchLabel_; }
    QLabel& loadingLabel() const { return *loadingLabel_; }
    ValueText& branchLabel() const { return *branchLabel_; }
    ValueText& remoteLabel() const { return *remoteLabel_; }
    ValueText& pathLabel() const { return *pathLabel_; }
    QWidget& failedRow() const { return *failedRow_; }
    QLabel& emptyLabel() const { return *emptyLabel_; }

private:
    QCoro::Task<> fetch(std::uint64_t generation, std::string projectID, std::stop_token stop);
    void cancelRequest();
    void rebuildProjects();
    void rebuildRepositories();
    void redraw();
    const client::BackendProjectRepository* chosenRepository() const;
    std::optional<std::string> localRemote() const;

    app::AppState& state_;
    std::string projectID_;
    std::string repositoryID_;
    LoadState loadState_ = LoadState::idle;
    std::vector<client::BackendProjectRepository> loaded_;
    std::optional<std::stop_source> request_;
    std::uint64_t generation_ = 0;

    ValueText* pathLabel_;
    ValueText* branchLabel_;
    ValueText* remoteLabel_;
    QComboBox* projectPicker_;
    QWidget* loadingRow_;
    QLabel* loadingLabel_;
    QWidget* failedRow_;
    QPushButton* retryButton_;
    QLabel* emptyLabel_;
    QWidget* repositoryRow_;
    QComboBox* repositoryPicker_;
    QLabel* matchLabel_;
    QPushButton* linkButton_;
};

} // namespace qm::screens
