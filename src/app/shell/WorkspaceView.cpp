/*
 * Builds the two-pane window: a sidebar to choose a section and a detail pane that holds the
 * chosen section's screen under a toolbar. section_ is the single record of what is shown. A
 * selected sidebar row, a pressed project or an outside caller all go through setSection(), which
 * stores the section, moves the sidebar selection to match and has showScreen() replace the
 * screen. The flag selectingRow_ keeps the selection moved by code from coming back as a choice by
 * the user.
 */
#include "app/shell/WorkspaceView.hpp"

#include "app/shell/CompanionShell.hpp"
#include "app/shell/SectionScreens.hpp"
#include "app/shell/SidebarModel.hpp"
#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "state/AppState.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qm::shell {

namespace {

QToolBar* toolBar(QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    bar->setFloatable(false);
    return bar;
}

// Rows as wide as the sidebar: a long project name is elided, the list never scrolls sideways.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            // The width is capped, never raised: in a viewport 250 wide, a name needing 400 gets
            // 230 (250 less 10 on either side) and is elided, while a short one keeps its own
            // width.
            size.setWidth(std::min(size.width(), view->viewport()->width() - 2 * rowInset));
        }
        return size;
    }

    // The list's own horizontal padding and the item spacing.
    static constexpr int rowInset = 10;
};

// Pressing a project row acts as a button: it leaves the section selection as it is.
class SidebarListView final : public QListView {
public:
    using QListView::QListView;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        // Without this, a press on a project row would clear the selected section, and
        // sidebarSelectionChanged() would take the empty selection as a wish for no section. The
        // heading is covered too, as it has no flags at all.
        if (index.isValid() && !(index.flags() & Qt::ItemIsSelectable)) {
            return QItemSelectionModel::NoUpdate;
        }
        return QListView::selectionCommand(index, event);
    }
};

} // namespace

WorkspaceView::WorkspaceView(CompanionShell& shell, std::optional<WorkspaceSection> section,
                             QWidget* parent)
    : QWidget(parent)
    , shell_(shell)
    , section_(section) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    // Both panes must exist before the calls at the end of the constructor: selectSidebarRow()
    // needs the list and its model, showScreen() the toolbar and the screen holder.
    split->addWidget(buildSidebar());
    split->addWidget(buildDetail());
    // Extra width goes to the detail pane when the window grows; the sidebar keeps the width it
    // has, within its limits of 230 and 300.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({250, 1000});
    layout->addWidget(split);

    app::AppState& state = shell_.state();
    // The signal reports only later changes, so the projects already in the state are taken over
    // here.
    model_->setProjects(state.projects());
    connect(&state, &app::AppState::projectsChanged, this,
            [this] { model_->setProjects(shell_.state().projects()); });
    // section_ was set in the initializer list, so setSection() would see no change and return;
    // its two steps are called directly.
    selectSidebarRow();
    showScreen();
}

QWidget* WorkspaceView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(230);
    sidebar->setMaximumWidth(300);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = toolBar(sidebar);
    openWeb_ = bar->addAction(look::symbolIcon("safari"), QStringLiteral("Open Web"));
    refresh_ = bar->addAction(look::symbolIcon("arrow.clockwise"), QStringLiteral("Refresh"));
    connect(openWeb_, &QAction::triggered, this,
            [this] { shell_.state().openWebWorkspace("/dashboard"); });
    connect(refresh_, &QAction::triggered, this, [this] { shell_.state().refreshAll(); });
    column->addWidget(bar);

    auto* title = look::plainLabel(QStringLiteral("Quillmere Companion"),
                                   look::textFont(look::TextStyle::headline), sidebar);
    title->setContentsMargins(14, 8, 14, 6);
    column->addWidget(title);

    model_ = new SidebarModel(this);
    sidebar_ = new SidebarListView(sidebar);
    // Setting the model gives the view a new selection model, so the connection to
    // selectionModel() further down has to come after this.
    sidebar_->setModel(model_);
    sidebar_->setItemDelegate(new SidebarDelegate(sidebar_));
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are measured again at every width the sidebar is given.
    sidebar_->setResizeMode(QListView::Adjust);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sidebar_->setIconSize(QSize(16, 16));
    sidebar_->setUniformItemSizes(false);
    sidebar_->setTextElideMode(Qt::ElideRight);
    sidebar_->setSpacing(1);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setFont(look::textFont(look::TextStyle::body));
    sidebar_->setStyleSheet(
        QStringLiteral("QListView { background: transparent; padding: 4px 8px; outline: 0; }"
                       "QListView::item { padding: 4px 6px; border-radius: 6px; }"
                       "QListView::item:selected { background: %1; color: %2; }")
            .arg(look::accent().name(), QColor(Qt::white).name()));
    connect(sidebar_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &WorkspaceView::sidebarSelectionChanged);
    // Section rows are handled through the selection; only project rows, which never become
    // selected, need the click itself.
    connect(sidebar_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (model_->kind(index.row()) == SidebarModel::RowKind::project) {
            pressProjectRow(model_->projectIndex(index.row()));
        }
    });
    column->addWidget(sidebar_, 1);
    return sidebar;
}

QWidget* WorkspaceView::buildDetail() {
    auto* detail = new QWidget(this);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    detailToolBar_ = toolBar(detail);
    // The expanding spacer pushes everything after it to the right end of the toolbar.
    auto* spacer = new QWidget(detailToolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    detailToolBar_->addWidget(spacer);
    // Sync stays in the toolbar for good and marks the place before which a screen's own actions
    // are inserted. It must be added before the height is measured below.
    sync_ = detailToolBar_->addAction(look::symbolIcon("arrow.triangle.2.circlepath"),
                                      QStringLiteral("Sync"));
    connect(sync_, &QAction::triggered, this, [this] { shell_.state().refreshAll(); });
    // As tall with no item as with one, so every screen starts at the same height.
    detailToolBar_->setMinimumHeight(detailToolBar_->sizeHint().height());
    column->addWidget(detailToolBar_);

    screenHolder_ = new QWidget(detail);
    auto* holder = new QVBoxLayout(screenHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screenHolder_, 1);
    return detail;
}

void WorkspaceView::setSection(std::optional<WorkspaceSection> section) {
    // No section and the overview count as different values, though both show the overview: going
    // from one to the other builds the screen anew.
    if (section == section_) {
        return;
    }
    section_ = section;
    selectSidebarRow();
    showScreen();
}

void WorkspaceView::pressProjectRow(int index) {
    // Null when the index is outside the listed projects; the press is then ignored.
    const auto* project = model_->project(model_->projectRow(index));
    if (!project) {
        return;
    }
    // Selected before the section changes, so a Projects screen built by the next call already
    // finds the project in the state. If Projects is showing, setSection() returns at once and
    // only the state's selection changes.
    shell_.state().setSelectedProjectID(project->id);
    setSection(WorkspaceSection::projects);
}

void WorkspaceView::selectSidebarRow() {
    // The selection model emits selectionChanged during the calls below, so the flag has to be up
    // around them; otherwise sidebarSelectionChanged() would treat the move as a click.
    selectingRow_ = true;
    auto* selection = sidebar_->selectionModel();
    if (section_) {
        const QModelIndex index = model_->index(model_->rowOf(*section_));
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
    selectingRow_ = false;
}

void WorkspaceView::sidebarSelectionChanged() {
    if (selectingRow_) {
        return;
    }
    const auto rows = sidebar_->selectionModel()->selectedRows();
    // Only section rows are selectable, so a selected row always yields a section. An empty
    // selection yields none, for which showScreen() falls back to the overview.
    setSection(rows.isEmpty() ? std::nullopt : model_->section(rows.first().row()));
}

void WorkspaceView::showScreen() {
    // The screen that was shown goes with everything it owned; the new one starts afresh.
    // It is deleted once control is back in the event loop, as the change may come from a call
    // of that screen itself.
    for (QAction* item : std::exchange(screenToolbarItems_, {})) {
        // The actions belong to the old screen, so they leave the toolbar now rather than linger
        // there until the screen is deleted. The list has already been emptied by the exchange.
        detailToolBar_->removeAction(item);
    }
    if (screen_) {
        screenHolder_->layout()->removeWidget(screen_);
        // Hidden at once, since the widget lives on until the event loop deletes it and would
        // otherwise still be visible in the holder beside its successor.
        screen_->hide();
        screen_->deleteLater();
        screen_ = nullptr;
    }
    // section_ itself stays empty, so the sidebar shows no selected row while the overview is up.
    const auto shown = section_.value_or(WorkspaceSection::overview);
    // The holder becomes the parent. The repository screen's request climbs from it through the
    // detail pane and the splitter to reach this view.
    auto built = buildSectionScreen(shown, ScreenContext{shell_.state(), shell_}, screenHolder_);
    screen_ = built.widget;
    screenToolbarItems_ = std::move(built.toolbarItems);
    // Inserted before Sync: on Projects the toolbar reads spacer, the new-project action, Sync.
    detailToolBar_->insertActions(sync_, screenToolbarItems_);
    screenHolder_->layout()->addWidget(screen_);
    // Set on every change, so Sync comes back when the repository screen is left.
    sync_->setVisible(section_ != WorkspaceSection::repository);
    // Emitted last, when the new screen and its toolbar items are in place for whoever listens.
    emit screenReplaced();
}

} // namespace qm::shell
