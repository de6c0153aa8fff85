/*
 * Keeps a project list and a detail pane in step with the application state. A click in the list
 * only writes the selected id to the state; the state's signals then drive showSelection and
 * showDetail, so a selection made elsewhere takes the same path. Comparisons on both sides stop
 * the list and the state from answering each other endlessly. The size of the widget decides
 * whether the panes sit side by side or stacked.
 */
#include "screens/workspace/ProjectsView.hpp"

#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/NewProjectSheet.hpp"
#include "screens/workspace/ProjectDetailView.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QItemSelectionModel>
#include <QResizeEvent>

#include <algorithm>

namespace qm::screens {

namespace {

QString projectDisplayText(const client::Project& project) {
    return qt(project.name);
}

} // namespace

// Below 860 the panes stack and the extent is a height: 700 high gives 266, while 800 high would
// give 304 and is capped at 280. From 860 up it is a width: 1000 wide gives 340, and 1200 wide
// would give 408 and is capped at 360.
ProjectsView::Arrangement ProjectsView::arrangementFor(double width, double height) {
    if (width < 860) {
        return {false, std::min(height * 0.38, 280.0)};
    }
    return {true, std::min(std::max(width * 0.34, 280.0), 360.0)};
}

ProjectsView::ProjectsView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , model_(new ProjectListModel(projectDisplayText, this))
    , list_(new RowListView(RowListView::Rows::selectable, this))
    , divider_(new QFrame(this))
    , detail_(new ProjectDetailView(state, this))
    , panes_(new QBoxLayout(QBoxLayout::LeftToRight)) {
    usePaperBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The screen's toolbar item, which the window shows in its toolbar.
    newProject_ = new QAction(look::symbolIcon("plus"), QStringLiteral("New Project"), this);
    newProject_->setObjectName(QStringLiteral("newProject"));

    list_->setObjectName(QStringLiteral("projectList"));
    // The model has to be set before selectionModel() is used below, because setModel gives the
    // view a new selection model and a connection to the earlier one would miss the changes.
    list_->setModel(model_);
    list_->setItemDelegate(new ProjectRowDelegate(*model_, list_));
    list_->viewport()->setAutoFillBackground(false);
    // The inset list: its rows keep clear of the pane's top and bottom edges.
    list_->setVerticalInsets(8, 8);
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Sunken);
    panes_->setSpacing(0);
    panes_->addWidget(list_);
    panes_->addWidget(divider_);
    // Only the detail has a stretch factor, so it takes the space left over by the list, whose
    // extent resizeEvent fixes.
    panes_->addWidget(detail_, 1);
    layout->addLayout(panes_, 1);

    connect(newProject_, &QAction::triggered, this, &ProjectsView::openNewProjectSheet);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Clearing the selection also arrives here, with an invalid index; returning early
                // leaves the state's id as it was.
                if (!current.isValid()) {
                    return;
                }
                const std::string& id = model_->at(current.row()).id;
                if (state_.selectedProjectID() != id) {
                    state_.setSelectedProjectID(id);
                }
            });
    connect(&state_, &app::AppState::projectsChanged, this, &ProjectsView::showProjects);
    connect(&state_, &app::AppState::selectedProjectIDChanged, this, &ProjectsView::showSelection);
    connect(&state_, &app::AppState::selectedProjectChanged, this, &ProjectsView::showDetail);
    // Fills the list and the detail from what the state already holds, without waiting for its
    // first signal.
    showProjects();
}

void ProjectsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Arrangement arrangement = arrangementFor(event->size().width(), event->size().height());
    const int extent = static_cast<int>(arrangement.listExtent);
    if (arrangement.wide) {
        panes_->setDirection(QBoxLayout::LeftToRight);
        divider_->setFrameShape(QFrame::VLine);
        // Equal minimum and maximum pin one axis; the other is reset to its full range because the
        // stacked arrangement may have pinned it before.
        list_->setMinimumSize(extent, 0);
        list_->setMaximumSize(extent, QWIDGETSIZE_MAX);
    } else {
        panes_->setDirection(QBoxLayout::TopToBottom);
        divider_->setFrameShape(QFrame::HLine);
        list_->setMinimumSize(0, extent);
        list_->setMaximumSize(QWIDGETSIZE_MAX, extent);
    }
}

void ProjectsView::showProjects() {
    // Replacing the records resets the model, which drops the view's current row, so the selection
    // has to be restored from the state's id afterwards.
    model_->setRecords(state_.projects());
    showSelection();
    showDetail();
}

void ProjectsView::showSelection() {
    const auto& id = state_.selectedProjectID();
    const int row =
        id ? model_->rowWhere([&](const client::Project& project) { return project.id == *id; })
           : -1;
    QItemSelectionModel& selection = *list_->selectionModel();
    // Reached when no id is selected or the id is not among the listed projects.
    if (row < 0) {
        selection.clear();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    // After a click the row is already current, so nothing is set again.
    if (selection.currentIndex() != index) {
        selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
}

void ProjectsView::showDetail() {
    detail_->showProject(state_.selectedProject());
}

void ProjectsView::openNewProjectSheet() {
    // Each presentation starts with empty fields; the sheet deletes itself when it closes.
    auto* sheet = new NewProjectSheet(state_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet works on the state directly, and no pointer to it is kept here.
    sheet->open();
}

} // namespace qm::screens
