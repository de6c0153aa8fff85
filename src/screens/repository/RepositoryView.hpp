#pragma once

// The Repository screen: the connected folders in a sidebar list and, for the selected one,
// its checkout facts, its project association, its last index and every action on it. Each
// action is one call of the state or the opening of a sheet; everything shown is read from the
// state and redrawn when it changes.

#include "repository_index/RepositoryConnectionModels.hpp"
#include "screens/repository/ExclusionsSheet.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qm::app {
class AppState;
}

namespace qm::screens {

class ConnectionListModel;
class ElidedLabel;
class FitChoosingCards;

class RepositoryView final : public QWidget {
    Q_OBJECT

public:
    explicit RepositoryView(app::AppState& state, QWidget* parent = nullptr);

    // "Cancel" of the indexing group.
    void cancelIndexing();
    void showExclusions();
    void showAssignment();

    bool showingExclusions() const { return exclusions_ != nullptr; }
    bool showingAssignment() const { return assignment_ != nullptr; }
    ExclusionsSheet* exclusionsSheet() const { return exclusions_; }
    RepositoryLinkSheet* linkSheet() const { return assignment_; }

    QListView& connectionList() const { return *list_; }
    QLabel& countLabel() const { return *count_; }
    QToolButton& addButton() const { return *add_; }
    // The detail column's content as drawn now: built for each connection shown, then updated
    // in place while that connection stays selected.
    QWidget* detail() const { return detail_; }
    // The Manage menu of the shown connection; null without one.
    QMenu* manageMenu() const { return manage_; }

signals:
    // "Index diagnostics": the window shows its Index Diagnostics section.
    void indexDiagnosticsRequested();

private:
    QWidget* buildSidebar();
    QWidget* buildDetailColumn();
    void redrawList();
    void selectListRow();
    void listSelectionChanged();
    void selectionTask();
    void redrawDetail();
    QWidget* emptyState(QWidget* parent);
    QWidget* detailContent(const std::string& id, QWidget* parent);
    void updateDetail(const index::LocalRepositoryConnection& connection);
    QWidget* header(const std::string& id, QWidget* parent);
    QWidget* repairBanner(QWidget* parent);
    QWidget* lastIndex(QWidget* parent);
    QWidget* indexingGroup(QWidget* parent);
    QWidget* indexingButtons(QWidget* parent);
    void redrawRefreshing();
    void redrawProgress();

    app::AppState& state_;
    ConnectionListModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* add_ = nullptr;
    QVBoxLayout* detailColumn_ = nullptr;
    QWidget* detail_ = nullptr;
    // The connection the detail shows; absent while it shows the empty state.
    std::optional<std::string> shownID_;
    ElidedLabel* name_ = nullptr;
    QLabel* pill_ = nullptr;
    ElidedLabel* project_ = nullptr;
    ElidedLabel* branch_ = nullptr;
    QAction* assign_ = nullptr;
    QWidget* banner_ = nullptr;
    FitChoosingCards* cards_ = nullptr;
    QWidget* lastIndex_ = nullptr;
    QWidget* controls_ = nullptr;
    bool controlsIndexing_ = false;
    QMenu* manage_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* refreshBusy_ = nullptr;
    QLabel* progress_ = nullptr;
    QPointer<ExclusionsSheet> exclusions_;
    QPointer<RepositoryLinkSheet> assignment_;
    // The selection the selection task last ran for (absent is a key too).
    bool taskRan_ = false;
    std::optional<std::string> taskKey_;
    bool selectingRow_ = false;
};

} // namespace qm::screens
