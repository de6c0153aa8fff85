#pragma once

// The Projects screen: the project list beside (or, when narrow, above) the detail of the
// selected project, and "New Project", which opens the new-project sheet. The selection is the
// state's selected project id, shared with the sidebar.

#include "screens/workspace/ProjectRowDelegate.hpp"
#include "state/AppState.hpp"

#include <QWidget>

class QAction;
class QBoxLayout;
class QFrame;

namespace qm::screens {

class ProjectDetailView;
class RowListView;

class ProjectsView final : public QWidget {
    Q_OBJECT

public:
    explicit ProjectsView(app::AppState& state, QWidget* parent = nullptr);

    const ProjectListModel& projectModel() const { return *model_; }
    // "New Project": opens the new-project sheet. The window shows it in its toolbar.
    QAction& newProjectAction() const { return *newProject_; }

    // The arrangement for a section of `width` by `height`: whether it is wide, and the list
    // pane's fixed width (wide) or height (narrow).
    struct Arrangement {
        bool wide = true;
        double listExtent = 0;
    };
    static Arrangement arrangementFor(double width, double height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showProjects();
    void showSelection();
    void showDetail();
    void openNewProjectSheet();

    app::AppState& state_;
    QAction* newProject_ = nullptr;
    ProjectListModel* model_;
    RowListView* list_;
    QFrame* divider_;
    ProjectDetailView* detail_;
    QBoxLayout* panes_;
};

} // namespace qm::screens
