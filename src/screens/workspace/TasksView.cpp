/*
 * Builds the task screen as one scrolling page of three panels and keeps it in step with the
 * application state. A filter change is stored in a member first and then sent through
 * requestFetch; the state's tasksChanged signal brings the answer back to showTasks, which fills
 * the model and sizes the list. Fetching and adding are coroutines on the view's own members, so
 * each checks after its await that the view still exists. The two fetch flags keep a single fetch
 * loop running, whatever number of requests come in meanwhile.
 */
#include "screens/workspace/TasksView.hpp"

#include "look/ButtonStyles.hpp"
#include "look/HeaderBlock.hpp"
#include "look/PageScroll.hpp"
#include "look/Palette.hpp"
#include "look/RoundedCard.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/Widgets.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::screens {

namespace {

QString taskDisplayText(const client::TaskItem& task) {
    return qt(task.title);
}

// Up to this many rows the list is as tall as its rows and only the page scrolls. Fitting a
// longer list would lay out every row at each answer (over a second for 10,000 tasks), so a
// longer one takes the page's height and scrolls its rows itself, laying out only those shown.
constexpr int fittedRowLimit = 150;

// A project picker as wide as the form lets it be, never widened by a long project name.
QComboBox* projectPicker(const char* name, int maximumWidth, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(QString::fromUtf8(name));
    // The width hint comes from the minimum contents length below, not from the items, so
    // refilling the box with long names leaves the layout of the row alone.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(12);
    picker->setMinimumWidth(220);
    picker->setMaximumWidth(maximumWidth);
    return picker;
}

} // namespace

TasksView::TasksView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , model_(new TaskListModel(taskDisplayText, this)) {
    usePaperBackground(*this);
    auto* outer = new QVBoxLayout(this);
    // The scroll view's padding of 28 points, the page inside it scrolling as a whole.
    outer->setContentsMargins(28, 28, 28, 28);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    layout->addWidget(new look::HeaderBlock(QStringLiteral("Next actions"),
                                            QStringLiteral("Track actions by status and project."),
                                            page));
    layout->addWidget(buildCreatePanel());
    layout->addWidget(buildFilterPanel());
    layout->addWidget(buildTasksPanel());
    // The stretch takes the height left over when the panels are shorter than the page, which
    // keeps them at the top at their own heights.
    layout->addStretch(1);
    page_ = look::pageScroll(page, this);
    outer->addWidget(page_);

    connect(&state_, &app::AppState::tasksChanged, this, &TasksView::showTasks);
    // The title holds a project's name, so a changed project list can change it as well as the
    // pickers.
    connect(&state_, &app::AppState::projectsChanged, this, [this] {
        rebuildProjectPickers();
        showTitle();
    });
    // The signals connected above report later changes only, so what the state already holds is
    // shown here once. The fetch comes last because it runs at once up to its first suspension,
    // and by then the widgets and connections must exist.
    rebuildProjectPickers();
    showTasks();
    showTitle();
    requestFetch();
}

QWidget* TasksView::buildCreatePanel() {
    auto* panel = new Panel(12, this);
    panel->content().addWidget(
        plainLabel(QStringLiteral("Create task"), look::TextStyle::headline, QFont::DemiBold));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    titleField_ = new QLineEdit(panel);
    titleField_->setObjectName(QStringLiteral("newTaskTitle"));
    titleField_->setPlaceholderText(QStringLiteral("New task"));
    titleField_->setMinimumWidth(260);
    newTaskProjectPicker_ = projectPicker("newTaskProject", 320, panel);
    addButton_ = new QPushButton(QStringLiteral("Add"), panel);
    addButton_->setObjectName(QStringLiteral("addTask"));
    addButton_->setDefault(true);
    look::makeProminent(*addButton_);
    // The field starts empty and sends no textChanged until it is edited, so the disabled state
    // has to be set by hand.
    addButton_->setEnabled(false);
    row->addWidget(titleField_, 1, Qt::AlignBottom);
    row->addWidget(captioned(QStringLiteral("Project"), newTaskProjectPicker_, panel), 0,
                   Qt::AlignBottom);
    row->addWidget(addButton_, 0, Qt::AlignBottom);
    panel->content().addLayout(row);

    connect(titleField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addButton_->setEnabled(!isBlank(text)); });
    // Refilling the picker blocks its signals, so the stored id changes here only when the
    // selection itself changes, not when the project list does.
    connect(newTaskProjectPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        newTaskProjectID_ = pickedProject(*newTaskProjectPicker_, index);
    });
    // The returned task is dropped; the coroutine goes on without it and finishes on the event
    // loop.
    connect(addButton_, &QPushButton::clicked, this, [this] { addTask(); });
    return panel;
}

QWidget* TasksView::buildFilterPanel() {
    auto* panel = new Panel(12, this);
    panel->content().addWidget(
        plainLabel(QStringLiteral("Filters"), look::TextStyle::headline, QFont::DemiBold));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);

    QStringList scopeLabels;
    // Labels are added in table order, so a button's id is also its index in taskFilterCases.
    // Button 0 starts checked, so the table's first entry has to be the filter that taskFilter_
    // starts with, or the picker and the title would disagree.
    for (const auto& entry : taskFilterCases) {
        scopeLabels << QString::fromUtf8(entry.label);
    }
    QWidget* scope = segmentedPicker(scopeLabels, 0, scopePicker_, panel);
    scope->setObjectName(QStringLiteral("scope"));
    scope->setMaximumWidth(320);

    projectFilterPicker_ = projectPicker("projectFilter", 340, panel);

    statusPicker_ = new QComboBox(panel);
    statusPicker_->setObjectName(QStringLiteral("statusFilter"));
    statusPicker_->setFixedWidth(170);
    // The first item added to an empty combo box becomes the current one, so the table's first
    // entry has to match the initial statusFilter_. The change signal is connected further down
    // and does not see this.
    for (const auto& entry : taskStatusFilterCases) {
        statusPicker_->addItem(QString::fromUtf8(entry.label));
    }

    auto* refresh = new QPushButton(QStringLiteral("Refresh"), panel);
    refresh->setObjectName(QStringLiteral("refreshTasks"));
    refresh->setIcon(look::symbolIcon("arrow.clockwise", look::secondaryText()));

    row->addWidget(captioned(QStringLiteral("Scope"), scope, panel), 0, Qt::AlignBottom);
    row->addWidget(captioned(QStringLiteral("Project"), projectFilterPicker_, panel), 1,
                   Qt::AlignBottom);
    row->addWidget(captioned(QStringLiteral("Status"), statusPicker_, panel), 0, Qt::AlignBottom);
    row->addStretch();
    row->addWidget(refresh, 0, Qt::AlignBottom);
    panel->content().addLayout(row);

    // idClicked comes from clicks, not from setChecked. The id is the label's index, so at() finds
    // the entry the button was made from.
    connect(scopePicker_, &QButtonGroup::idClicked, this, [this](int id) {
        setTaskFilter(taskFilterCases.at(static_cast<std::size_t>(id)).filter);
    });
    connect(projectFilterPicker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setProjectFilter(pickedProject(*projectFilterPicker_, index)); });
    // The box is filled once and not cleared, so the index stays within the table; an index of -1
    // would become a huge size_t and make at() throw.
    connect(statusPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        setStatusFilter(taskStatusFilterCases.at(static_cast<std::size_t>(index)).filter);
    });
    connect(refresh, &QPushButton::clicked, this, &TasksView::requestFetch);
    return panel;
}

// The card with the rows and the empty-state widget sit one under the other in the same column;
// showTasks makes one of them visible, so they take turns in the same place.
QWidget* TasksView::buildTasksPanel() {
    auto* panel = new Panel(0, this);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 10);
    listTitle_ = plainLabel({}, look::TextStyle::headline, QFont::DemiBold);
    listTitle_->setObjectName(QStringLiteral("taskListTitle"));
    countLabel_ = plainLabel({}, look::TextStyle::caption, QFont::DemiBold, Tone::secondary);
    countLabel_->setObjectName(QStringLiteral("taskCount"));
    heading->addWidget(listTitle_);
    heading->addStretch();
    heading->addWidget(countLabel_);
    panel->content().addLayout(heading);

    // The rows on a white card, rounded and stroked; the page scrolls, not the list.
    listCard_ = new look::RoundedCard({Qt::white, 14, look::cardOutline()}, panel);
    listCard_->setObjectName(QStringLiteral("taskListCard"));
    auto* card = new QVBoxLayout(listCard_);
    // One point on each side keeps the rows off the card's outline.
    card->setContentsMargins(1, 1, 1, 1);
    list_ = new RowListView(RowListView::Rows::inert, listCard_);
    list_->setObjectName(QStringLiteral("taskList"));
    list_->setModel(model_);
    // A view does not take ownership of its delegate, so the delegate is given the list as its
    // parent.
    list_->setItemDelegate(new TaskRowDelegate(*model_, list_));
    // Neither the list nor its viewport fills its background; a filled rectangle would cover the
    // card's rounded corners.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    card->addWidget(list_);
    panel->content().addWidget(listCard_);

    emptyState_ = new QWidget(panel);
    emptyState_->setObjectName(QStringLiteral("noTasks"));
    emptyState_->setMinimumHeight(220);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(10);
    empty->addStretch();
    auto* symbol = new QLabel(emptyState_);
    symbol->setPixmap(look::symbolIcon("checklist", look::secondaryText()).pixmap(32, 32));
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    empty->addWidget(plainLabel(QStringLiteral("No tasks match these filters."),
                                look::TextStyle::body, QFont::Normal, Tone::secondary),
                     0, Qt::AlignHCenter);
    empty->addStretch();
    panel->content().addWidget(emptyState_);
    return panel;
}

// The view keeps just the id of the filtered project, so the name is looked up at each call. The
// text therefore has to be set again both when a filter changes and when the projects do.
QString TasksView::taskListTitle() const {
    QString projectName = QStringLiteral("all projects");
    if (projectFilterID_) {
        for (const client::Project& project : state_.projects()) {
            if (project.id == *projectFilterID_) {
                projectName = qt(project.name);
                break;
            }
        }
    }
    return QString::fromUtf8(caseOf(taskFilter_).label) + QStringLiteral(" tasks for ") +
           projectName;
}

// The choices live in the two id members, not in the boxes: each refill clears a box and selects
// again by id. No change signal is sent, so a new project list starts no fetch by itself.
void TasksView::rebuildProjectPickers() {
    fillProjectPicker(*newTaskProjectPicker_, QStringLiteral("No project"), state_.projects(),
                      newTaskProjectID_);
    fillProjectPicker(*projectFilterPicker_, QStringLiteral("All projects"), state_.projects(),
                      projectFilterID_);
}

void TasksView::showTasks() {
    // The model comes first, since the count, the choice between card and empty state, and the
    // list's height are all read from it.
    model_->setRecords(state_.tasks());
    const int count = model_->rowCount();
    countLabel_->setText(QString::number(count));
    listCard_->setVisible(count > 0);
    emptyState_->setVisible(count == 0);
    fitList();
}

void TasksView::fitList() {
    // With 150 rows the list is fitted to its content and has no scroll bar; with 151 it scrolls
    // by itself. The policy is set in both branches because the count can cross the limit either
    // way between two answers.
    if (model_->rowCount() <= fittedRowLimit) {
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->fitHeightToContent();
        return;
    }
    // As tall as the page's view less the panel's heading, so scrolled to its end the page
    // shows the list whole.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A view 800 high gives a list of 728. A view 250 high would give 178, so the lower bound of
    // 220 applies.
    list_->setFixedHeightOfRows(std::max(220, page_->viewport()->height() - 72));
}

void TasksView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a long list takes its height from the page's view, so only then does a resize call for
    // a new calculation here.
    if (model_->rowCount() > fittedRowLimit) {
        fitList();
    }
}

void TasksView::showTitle() {
    listTitle_->setText(taskListTitle());
}

void TasksView::setTaskFilter(TaskFilter filter) {
    // A click on the segment that is already checked still sends idClicked; this test keeps it
    // from starting a fetch.
    if (filter == taskFilter_) {
        return;
    }
    taskFilter_ = filter;
    showTitle();
    requestFetch();
}

void TasksView::setProjectFilter(std::optional<std::string> projectID) {
    // Two absent ids compare equal, so going from no project to no project fetches nothing.
    if (projectID == projectFilterID_) {
        return;
    }
    projectFilterID_ = std::move(projectID);
    showTitle();
    requestFetch();
}

void TasksView::setStatusFilter(TaskStatusFilter filter) {
    if (filter == statusFilter_) {
        return;
    }
    // The title does not mention the status, so it needs no update here.
    statusFilter_ = filter;
    requestFetch();
}

void TasksView::requestFetch() {
    // Requests made during a fetch collapse into one flag: three filter changes while an answer is
    // awaited lead to one further fetch, with the values of the third.
    if (fetching_) {
        refetchWanted_ = true;
        return;
    }
    runFetches();
}

QCoro::Task<> TasksView::runFetches() {
    // The view can be destroyed while the coroutine is suspended. This pointer lives in the
    // coroutine's frame, not in the view, so it can still be tested afterwards.
    const QPointer<TasksView> self(this);
    fetching_ = true;
    do {
        // Cleared before the filters are read: a change during the await sets it again and brings
        // another round. Clearing it after the await would lose that change.
        refetchWanted_ = false;
        std::string filter(caseOf(taskFilter_).rawValue);
        std::optional<std::string> projectID = projectFilterID_;
        std::optional<std::string> status = apiValue(statusFilter_);
        co_await state_.refreshTasks(std::move(filter), std::move(projectID), std::move(status));
        // Must come before the loop condition, which reads a member of the view.
        if (!self) {
            co_return;
        }
    } while (refetchWanted_);
    // Nothing suspends between the loop's last test and this line, so no request from the event
    // loop can slip in between and be left waiting.
    fetching_ = false;
}

QCoro::Task<> TasksView::addTask() {
    const QPointer<TasksView> self(this);
    // The title and project are taken before the await, so later edits in the form do not alter
    // the task being sent.
    std::string title = utf8(titleField_->text());
    std::optional<std::string> projectID = newTaskProjectID_;
    auto create = state_.createTask(std::move(title), std::move(projectID));
    const bool created = co_await create;
    if (!self) {
        co_return;
    }
    // A failed create keeps the title, so the user can send it again.
    if (created) {
        titleField_->clear();
    }
    // The new task is not put into the list here: the server decides whether it matches the
    // filters and where it stands. The fetch follows a failed create too.
    requestFetch();
}

} // namespace qm::screens
