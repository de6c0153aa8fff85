#pragma once

// The workspace window's content while signed in: a sidebar with the ten sections and the first
// projects, and the selected section's screen, built anew each time the section changes.

#include "app/shell/WorkspaceSection.hpp"

#include <QList>
#include <QWidget>

#include <optional>

class QAction;
class QListView;
class QToolBar;

namespace qm::shell {

class CompanionShell;
class SidebarModel;

class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    WorkspaceView(CompanionShell& shell, std::optional<WorkspaceSection> section,
                  QWidget* parent = nullptr);

    std::optional<WorkspaceSection> section() const { return section_; }
    // Selects a section (absent: no selection, which shows the overview).
    void setSection(std::optional<WorkspaceSection> section);
    // What the sidebar's project row `index` (0 for the first project) does when pressed.
    void pressProjectRow(int index);

    // The detail screen shown now.
    QWidget* screen() const { return screen_; }
    QListView& sidebar() const { return *sidebar_; }
    SidebarModel& sidebarModel() const { return *model_; }
    QAction& openWebAction() const { return *openWeb_; }
    QAction& refreshAction() const { return *refresh_; }
    QAction& syncAction() const { return *sync_; }
    // The detail column's toolbar: the shown screen's own items, then "Sync".
    QToolBar& detailToolBar() const { return *detailToolBar_; }

signals:
    void screenReplaced();

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void showScreen();
    void selectSidebarRow();
    void sidebarSelectionChanged();

    CompanionShell& shell_;
    std::optional<WorkspaceSection> section_;
    SidebarModel* model_ = nullptr;
    QListView* sidebar_ = nullptr;
    QAction* openWeb_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* sync_ = nullptr;
    QToolBar* detailToolBar_ = nullptr;
    QWidget* screenHolder_ = nullptr;
    QWidget* screen_ = nullptr;
    // The shown screen's items in the detail toolbar.
    QList<QAction*> screenToolbarItems_;
    bool selectingRow_ = false;
};

} // namespace qm::shell
