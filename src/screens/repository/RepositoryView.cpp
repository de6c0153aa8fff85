/*
 * Builds the Repository screen, a list of connections beside a scrolling detail of the selected
 * one, and keeps both in step with AppState. Buttons and menu entries call AppState or open a
 * sheet, and the state's change signals lead to the redraw methods. The detail is built anew when
 * another connection, or none, is selected, and otherwise updated in place. Pointers to its parts
 * are therefore good only for the detail now shown, and those that signal handlers test are set to
 * null when it goes. The flag selectingRow_ separates row changes made by this code from those
 * made by the user.
 */
#include "screens/repository/RepositoryView.hpp"

#include "look/ButtonStyles.hpp"
#include "look/Legibility.hpp"
#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "screens/repository/ConnectionListModel.hpp"
#include "screens/repository/ElidedLabel.hpp"
#include "screens/repository/ExclusionsSheet.hpp"
#include "screens/repository/InfoCards.hpp"
#include "screens/repository/RepositoryDisplay.hpp"
#include "screens/repository/RepositoryLinkSheet.hpp"
#include "state/AppState.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::screens {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString text(const std::optional<std::string>& value, const char* fallback) {
    return value ? text(*value) : QString::fromUtf8(fallback);
}

// The pointer leads into the state's own list, so it must not be kept past a change of that list.
// With a repeated id the first connection wins; null means there is none.
const index::LocalRepositoryConnection* findConnection(const app::AppState& state,
                                                       const std::string& id) {
    for (const auto& connection : state.repositoryConnections()) {
        if (connection.id == id) {
            return &connection;
        }
    }
    return nullptr;
}

// The selected connection: the first with the selected id; none without a selection.
const index::LocalRepositoryConnection* selectedConnection(const app::AppState& state) {
    const auto& id = state.selectedRepositoryID();
    return id ? findConnection(state, *id) : nullptr;
}

// The range 0 to 0 gives a moving bar without an end value, as neither refreshing nor indexing is
// shown here as a percentage.
QProgressBar* busyIndicator(int width, QWidget* parent) {
    auto* busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(width, 12);
    return busy;
}

// The content layout may come in empty and without a parent: adding it to the box's column gives
// it an owner, and the callers fill it afterwards.
QGroupBox* groupBox(const QString& title, QLayout* content, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->addLayout(content);
    return box;
}

QWidget* countMetric(std::int64_t count, const QString& label, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    auto* value = look::plainLabel(QString::number(static_cast<qlonglong>(count)),
                                   look::textFont(look::TextStyle::title3, QFont::Bold), widget);
    // The label is part of the object name, so the four counts can be told apart: "Files" gives
    // "metric:Files".
    value->setObjectName(QStringLiteral("metric:") + label);
    column->addWidget(value, 0, Qt::AlignHCenter);
    column->addWidget(look::plainLabel(label, look::textFont(look::TextStyle::caption),
                                       look::secondaryTextOnPaper(), widget),
                      0, Qt::AlignHCenter);
    return widget;
}

// Absent values become a fallback text instead of a missing row, so the card has the same five
// rows for every connection. FitChoosingCards::setContent() relies on that when it sets new values
// in place. The order matters too: the stacked layout shows the first three rows, so folder,
// remote and branch stay, while commit and working tree drop out.
InfoCardContent checkoutCard(const index::LocalRepositoryConnection& connection,
                             const std::optional<index::LastSuccessfulIndexSummary>& summary) {
    return {QStringLiteral("Local checkout"),
            {{QStringLiteral("Local folder"), text(connection.safeLocalDisplayPath)},
             {QStringLiteral("Git remote"),
              text(connection.sanitizedLocalRemote, "No Git remote configured")},
             {QStringLiteral("Branch"), branchText(connection, summary)},
             {QStringLiteral("Commit"), commitText(connection, summary)},
             {QStringLiteral("Working tree"), workingTreeText(connection, summary)}}};
}

// Four rows in a fixed order, for the same reason as in the checkout card. When stacked, the state
// row is the one left out; the pill in the header still tells whether a project is associated.
InfoCardContent associationCard(const index::LocalRepositoryConnection& connection) {
    return {QStringLiteral("Quillmere association"),
            {{QStringLiteral("Organization"),
              text(connection.organizationName, "Organization unavailable")},
             {QStringLiteral("Project"), projectText(connection)},
             {QStringLiteral("Backend repository"),
              text(connection.backendRepositoryName, "Not assigned")},
             {QStringLiteral("State"), stateText(connection)}}};
}

QString branchLine(const index::LocalRepositoryConnection& connection,
                   const std::optional<index::LastSuccessfulIndexSummary>& summary) {
    return branchText(connection, summary) + QStringLiteral(" · ") +
           workingTreeText(connection, summary);
}

// Decided by the project's id and not its name, as the pill and the state row are, so the three
// agree even for a connection that has an id but no name.
QString assignTitle(const index::LocalRepositoryConnection& connection) {
    return connection.projectId ? QStringLiteral("Change project association")
                                : QStringLiteral("Link repository to project");
}

// Takes a part of the detail out of it at once; the part is deleted once the action that got
// us here, which may be one of its own controls, has returned.
void retire(QWidget* part) {
    // Null is accepted, so callers can retire an optional part without a test. The caller's
    // pointer is not reset: it must be replaced or cleared before its next use.
    if (part) {
        if (auto* layout = part->parentWidget() ? part->parentWidget()->layout() : nullptr) {
            layout->removeWidget(part);
        }
        // Without a parent the widget counts as a window of its own, so it is hidden before it is
        // detached.
        part->hide();
        part->setParent(nullptr);
        part->deleteLater();
    }
}

QPushButton* button(const QString& title, const char* name, QWidget* parent) {
    auto* pushButton = new QPushButton(title, parent);
    pushButton->setObjectName(QString::fromUtf8(name));
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

RepositoryView::RepositoryView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state) {
    setObjectName(QStringLiteral("repositoryView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(buildSidebar());
    split->addWidget(buildDetailColumn());
    // Extra width goes to the detail alone. The sidebar starts at 260 and can be dragged between
    // its limits of 220 and 320.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 900});
    layout->addWidget(split);

    connect(&state_, &app::AppState::repositoryConnectionsChanged, this, [this] {
        redrawList();
        redrawDetail();
    });
    // The refresh is asked for last, when the list and the detail already show the new selection.
    connect(&state_, &app::AppState::selectedRepositoryIDChanged, this, [this] {
        selectListRow();
        redrawDetail();
        selectionTask();
    });
    for (const auto changed : {&app::AppState::lastSuccessfulRepositorySummaryChanged,
                               &app::AppState::repositoryAuthorizationNeedsRepairChanged,
                               &app::AppState::isIndexingChanged}) {
        connect(&state_, changed, this, &RepositoryView::redrawDetail);
    }
    connect(&state_, &app::AppState::isRefreshingRepositoryInformationChanged, this,
            &RepositoryView::redrawRefreshing);
    // The progress line is shown in the indexing group only.
    connect(&state_, &app::AppState::repositoryProgressChanged, this,
            &RepositoryView::redrawProgress);

    // The signals report changes only, so the first drawing is done by hand. The list and the
    // detail column must exist by now, since both redraws write into them.
    redrawList();
    redrawDetail();
    selectionTask();
}

QWidget* RepositoryView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("repositorySidebar"));
    sidebar->setMinimumWidth(220);
    sidebar->setMaximumWidth(320);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 8, 12, 8);
    count_ = look::plainLabel(QString(), look::textFont(look::TextStyle::headline), sidebar);
    count_->setObjectName(QStringLiteral("repositoryCount"));
    headerRow->addWidget(count_);
    headerRow->addStretch(1);
    add_ = new QToolButton(sidebar);
    add_->setObjectName(QStringLiteral("addRepository"));
    add_->setIcon(look::symbolIcon("plus"));
    add_->setAutoRaise(true);
    add_->setToolTip(QStringLiteral("Add repository"));
    connect(add_, &QToolButton::clicked, this, [this] { state_.chooseRepository(); });
    headerRow->addWidget(add_);
    column->addLayout(headerRow);

    model_ = new ConnectionListModel(this);
    list_ = new QListView(sidebar);
    list_->setObjectName(QStringLiteral("connectionList"));
    list_->setModel(model_);
    // The view does not take ownership of a delegate; the list as its parent does.
    list_->setItemDelegate(new TwoLineDelegate(list_));
    look::useLegibleSelection(*list_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFrameShape(QFrame::NoFrame);
    // Connected after setModel(), which gives the list a new selection model; a connection made to
    // an earlier one would hear nothing.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RepositoryView::listSelectionChanged);
    column->addWidget(list_, 1);
    return sidebar;
}

QWidget* RepositoryView::buildDetailColumn() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("repositoryDetail"));
    // Lets the page follow the width of the viewport, so the cards get a resize and can choose
    // their layout again.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    // A plain widget does not paint its palette's window colour unless it fills its background.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, look::quillPaper());
    page->setPalette(palette);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(32, 28, 32, 28);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(1100);
    // This column stays for the life of the view. redrawDetail() swaps the one widget in it and
    // finds the parent for the next through the column.
    detailColumn_ = new QVBoxLayout(holder);
    detailColumn_->setContentsMargins(0, 0, 0, 0);
    // Full width up to the maximum, at the leading edge.
    outer->addWidget(holder, 1, Qt::AlignTop);
    outer->addStretch(0);
    scroll->setWidget(page);
    return scroll;
}

void RepositoryView::redrawList() {
    // Every row, the selected one too, shows the status stored in its connection.
    auto connections = state_.repositoryConnections();
    // The size is read here because the list is moved into the model just below.
    count_->setText(
        QStringLiteral("Repositories (%1)").arg(static_cast<qlonglong>(connections.size())));
    // Replacing the rows can disturb the list's selection. Under the flag that is not taken for a
    // user's choice, and selectListRow() then restores the state's selection.
    selectingRow_ = true;
    model_->setConnections(std::move(connections));
    selectingRow_ = false;
    selectListRow();
}

// Brings the list into line with the state, never the other way round. Without a selected id, or
// with one the model does not have, the row is -1 and the list shows no selection. The flag keeps
// the change from being sent back to the state as a new choice.
void RepositoryView::selectListRow() {
    const auto& id = state_.selectedRepositoryID();
    const int row = id ? model_->rowOf(*id) : -1;
    selectingRow_ = true;
    auto* selection = list_->selectionModel();
    if (row >= 0) {
        selection->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
    selectingRow_ = false;
}

// Handles the changes made by the user: those made by this view arrive with selectingRow_ set and
// end at once. The id is passed on and not the row number, since rows can shift when the
// connections change.
void RepositoryView::listSelectionChanged() {
    if (selectingRow_) {
        return;
    }
    const auto rows = list_->selectionModel()->selectedRows();
    // Clearing the selection is ignored: the list goes on showing the state's selection.
    if (rows.isEmpty()) {
        // This changes the selection from inside its own change signal; the flag set in
        // selectListRow() ends the nested call at the first test.
        selectListRow();
        return;
    }
    const auto id = rows.first().data(ConnectionListModel::idRole).toString().toStdString();
    state_.selectRepository(id);
}

// Asks for one silent refresh each time the selected id differs from the last one handled: A, A, B
// gives two, and A, B, A gives three. taskRan_ lets the very first call through even when nothing
// is selected and the keys are equal.
void RepositoryView::selectionTask() {
    const auto& key = state_.selectedRepositoryID();
    if (taskRan_ && taskKey_ == key) {
        return;
    }
    // Noted before the call, so a selection signal raised during the refresh with the same id does
    // not start another.
    taskRan_ = true;
    taskKey_ = key;
    state_.refreshRepositoryInformation(app::AppState::RepositoryRefreshPresentation::silent);
}

void RepositoryView::redrawDetail() {
    const auto* selected = selectedConnection(state_);
    // The same connection is updated in place, so an open menu, the focus and a selection in
    // a value stay; another one (or none) gets a detail of its own.
    if (detail_ && (selected ? shownID_ == selected->id : !shownID_)) {
        if (selected) {
            updateDetail(*selected);
        }
        return;
    }
    shownID_ = selected ? std::optional(selected->id) : std::nullopt;
    retire(detail_);
    // These belonged to the retired detail. redrawRefreshing() and redrawProgress() can be called
    // by signals while the empty state is shown, and the null pointers are what stops them there.
    // The other part pointers are used only by updateDetail(), which runs after detailContent()
    // has set them.
    manage_ = nullptr;
    refresh_ = nullptr;
    refreshBusy_ = nullptr;
    progress_ = nullptr;
    auto* holder = detailColumn_->parentWidget();
    detail_ = selected ? detailContent(selected->id, holder) : emptyState(holder);
    detailColumn_->addWidget(detail_);
}

QWidget* RepositoryView::emptyState(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(widget);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(look::plainLabel(QStringLiteral("No local repositories"),
                                       look::textFont(look::TextStyle::title3, QFont::Bold),
                                       widget),
                      0, Qt::AlignHCenter);
    auto* add = button(QStringLiteral("Add repository"), "emptyAddRepository", widget);
    look::makeProminent(*add);
    connect(add, &QPushButton::clicked, this, [this] { state_.chooseRepository(); });
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The column is aligned to the top and would get only the height its content asks for; the
    // minimum gives the two stretches room to centre the text and button.
    widget->setMinimumHeight(400);
    return widget;
}

// The id must name a connection in the state, as the result of the lookup is used unchecked;
// redrawDetail() passes the id of one it has just found. The order of the parts is relied on by
// updateDetail(): header, banner if needed, cards, last index if there is one, controls, stretch.
QWidget* RepositoryView::detailContent(const std::string& id, QWidget* parent) {
    const auto& connection = *findConnection(state_, id);
    const auto& summary = state_.lastSuccessfulRepositorySummary();
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("detailContent"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(header(id, widget));
    banner_ = state_.repositoryAuthorizationNeedsRepair() ? repairBanner(widget) : nullptr;
    if (banner_) {
        column->addWidget(banner_);
    }
    cards_ = new FitChoosingCards(checkoutCard(connection, summary), associationCard(connection),
                                  widget);
    cards_->setObjectName(QStringLiteral("infoCards"));
    column->addWidget(cards_);
    lastIndex_ = summary ? lastIndex(widget) : nullptr;
    if (lastIndex_) {
        column->addWidget(lastIndex_);
    }
    // Remembers which kind of controls was built, so updateDetail() can tell when the state has
    // moved on from it.
    controlsIndexing_ = state_.isIndexing();
    controls_ = controlsIndexing_ ? indexingGroup(widget) : indexingButtons(widget);
    column->addWidget(controls_);
    column->addStretch(1);
    return widget;
}

// Writes new texts into the existing widgets and exchanges only the parts whose presence or kind
// depends on the state. It must run only while detail_ was built by detailContent(), since the
// members it writes to are set there and in header().
void RepositoryView::updateDetail(const index::LocalRepositoryConnection& connection) {
    const auto& summary = state_.lastSuccessfulRepositorySummary();
    name_->setFullText(text(connection.localDisplayName));
    pill_->setText(associationWord(connection));
    project_->setFullText(projectText(connection));
    branch_->setFullText(branchLine(connection, summary));
    assign_->setText(assignTitle(connection));
    cards_->setContent(checkoutCard(connection, summary), associationCard(connection));

    auto* column = static_cast<QVBoxLayout*>(detail_->layout());
    // Touched only when the need for a banner and its presence differ, so a banner that stays
    // keeps its button and the focus on it. The header is at 0, which makes 1 the place directly
    // below it.
    if (state_.repositoryAuthorizationNeedsRepair() != (banner_ != nullptr)) {
        retire(banner_);
        banner_ = state_.repositoryAuthorizationNeedsRepair() ? repairBanner(detail_) : nullptr;
        if (banner_) {
            column->insertWidget(1, banner_);
        }
    }
    // The last index holds nothing to keep: it is drawn anew from the summary.
    retire(lastIndex_);
    lastIndex_ = summary ? lastIndex(detail_) : nullptr;
    if (lastIndex_) {
        // Placed relative to the cards, as their index depends on the banner: the last index goes
        // to 3 with a banner and to 2 without.
        column->insertWidget(column->indexOf(cards_) + 1, lastIndex_);
    }
    // Exchanged only when indexing has started or ended. Other updates leave the buttons, and a
    // focus on them, alone.
    if (state_.isIndexing() != controlsIndexing_) {
        // The position is read before retire() takes the controls out of the column, after which
        // indexOf() would give -1. Inserting at the same index keeps the new ones above the
        // closing stretch.
        const int at = column->indexOf(controls_);
        retire(controls_);
        // The label goes with the retired group. indexingGroup() sets a new one; with the plain
        // buttons it stays null.
        progress_ = nullptr;
        controlsIndexing_ = state_.isIndexing();
        controls_ = controlsIndexing_ ? indexingGroup(detail_) : indexingButtons(detail_);
        column->insertWidget(at, controls_);
    }
}

// Builds the title line and sets the members that later updates write to: name_, pill_, project_,
// branch_, assign_, manage_ and the refresh pair. The id must name a connection, as in
// detailContent().
QWidget* RepositoryView::header(const std::string& id, QWidget* parent) {
    const auto& connection = *findConnection(state_, id);
    const auto& summary = state_.lastSuccessfulRepositorySummary();
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    // Long names and branches are elided, whole in their tooltips and in the info cards.
    name_ = new ElidedLabel(text(connection.localDisplayName), look::systemFont(26, QFont::Bold),
                            widget);
    name_->setObjectName(QStringLiteral("connectionName"));
    titles->addWidget(name_);
    auto* facts = new QHBoxLayout;
    const QFont body = look::textFont(look::TextStyle::body);
    pill_ = look::plainLabel(associationWord(connection), body, widget);
    pill_->setObjectName(QStringLiteral("associationPill"));
    pill_->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(0,122,255,0.12); border-radius: 9px; padding: 3px 8px; }"));
    facts->addWidget(pill_);
    project_ = new ElidedLabel(projectText(connection), body, widget);
    look::setTextColor(*project_, look::secondaryTextOnPaper());
    project_->setObjectName(QStringLiteral("headerProject"));
    // A project name is short next to a branch: the branch gives way first.
    project_->keepWidth(160);
    facts->addWidget(project_);
    branch_ = new ElidedLabel(branchLine(connection, summary), body, widget);
    look::setTextColor(*branch_, look::secondaryTextOnPaper());
    branch_->setObjectName(QStringLiteral("headerBranch"));
    // The working tree at the end stays in sight.
    branch_->setElideMode(Qt::ElideMiddle);
    facts->addWidget(branch_);
    facts->addStretch(1);
    titles->addLayout(facts);
    row->addLayout(titles, 1);

    refreshBusy_ = busyIndicator(24, widget);
    row->addWidget(refreshBusy_);
    refresh_ = new QToolButton(widget);
    refresh_->setObjectName(QStringLiteral("refreshRepository"));
    refresh_->setIcon(look::symbolIcon("arrow.clockwise"));
    connect(refresh_, &QToolButton::clicked, this, [this] {
        state_.refreshRepositoryInformation(
            app::AppState::RepositoryRefreshPresentation::userInitiated);
    });
    row->addWidget(refresh_);
    // Called once both widgets of the pair exist, so a detail built during a running refresh
    // starts with the busy sign.
    redrawRefreshing();

    // A push button leaves room for its menu arrow beside the title.
    auto* manageButton = button(QStringLiteral("Manage"), "manage", widget);
    // setMenu() does not take ownership, so the button is made the parent and the menu goes when
    // the button does.
    manage_ = new QMenu(manageButton);
    // The action is kept because its title depends on the association: updateDetail() rewrites it
    // without rebuilding the menu.
    assign_ = manage_->addAction(assignTitle(connection), this, &RepositoryView::showAssignment);
    manage_->addAction(QStringLiteral("Reselect local folder…"), this,
                       [this] { state_.reselectLocalRepositoryFolder(); });
    manage_->addAction(QStringLiteral("Discard local index state"), this,
                       [this] { state_.discardRepositoryIndexState(); });
    auto* remove = manage_->addAction(look::symbolIcon("trash", look::quillRed()),
                                      QStringLiteral("Remove local connection"), this,
                                      [this] { state_.removeSelectedConnection(); });
    remove->setObjectName(QStringLiteral("removeConnection"));
    manageButton->setMenu(manage_);
    row->addWidget(manageButton);
    return widget;
}

// Shows either the button or the busy sign, never both. Testing refresh_ is enough for the two,
// since they are set in the same header and cleared together.
void RepositoryView::redrawRefreshing() {
    if (!refresh_) {
        return;
    }
    const bool refreshing = state_.isRefreshingRepositoryInformation();
    refresh_->setVisible(!refreshing);
    refresh_->setEnabled(!refreshing);
    refreshBusy_->setVisible(refreshing);
}

// Offers the same action as "Reselect local folder…" in the menu. The banner only reads the state
// when it is built for; updateDetail() takes it away once the repair is no longer needed.
QWidget* RepositoryView::repairBanner(QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* box = groupBox(QStringLiteral("Folder access needs repair"), row, parent);
    box->setObjectName(QStringLiteral("repairBanner"));
    auto* explanation = look::plainLabel(
        QStringLiteral("Quillmere Companion could not restore access to this local folder."),
        look::textFont(look::TextStyle::body), look::secondaryTextOnPaper(), box);
    explanation->setWordWrap(true);
    row->addWidget(explanation, 1);
    row->addStretch(1);
    auto* select = button(QStringLiteral("Select local folder"), "selectLocalFolder", box);
    connect(select, &QPushButton::clicked, this,
            [this] { state_.reselectLocalRepositoryFolder(); });
    row->addWidget(select);
    return box;
}

// Needs a summary: it is dereferenced without a test, so the callers check for one first. The
// counts are copied into labels, and a newer summary is shown by building the box again.
QWidget* RepositoryView::lastIndex(QWidget* parent) {
    const auto& summary = *state_.lastSuccessfulRepositorySummary();
    auto* row = new QHBoxLayout;
    auto* box = groupBox(QStringLiteral("Local index"), row, parent);
    box->setObjectName(QStringLiteral("localIndex"));
    auto* completed =
        look::plainLabel(completedText(summary.completedAt), look::textFont(look::TextStyle::body),
                         look::secondaryTextOnPaper(), box);
    completed->setObjectName(QStringLiteral("lastCompleted"));
    row->addWidget(completed);
    row->addStretch(1);
    row->addWidget(countMetric(summary.files, QStringLiteral("Files"), box));
    row->addWidget(countMetric(summary.symbols, QStringLiteral("Symbols"), box));
    row->addWidget(countMetric(summary.edges, QStringLiteral("Edges"), box));
    row->addWidget(countMetric(summary.exclusions, QStringLiteral("Excluded"), box));
    return box;
}

QWidget* RepositoryView::indexingGroup(QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* box = groupBox(QStringLiteral("Indexing"), row, parent);
    box->setObjectName(QStringLiteral("indexingGroup"));
    row->addWidget(busyIndicator(40, box));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    progress_ =
        look::plainLabel(QString(), look::textFont(look::TextStyle::body, QFont::Medium), box);
    progress_->setObjectName(QStringLiteral("indexingProgress"));
    progress_->setWordWrap(true);
    lines->addWidget(progress_);
    lines->addWidget(look::plainLabel(
        QStringLiteral("The previous successful index remains available while this run is in "
                       "progress."),
        look::textFont(look::TextStyle::caption), look::secondaryText(), box));
    row->addLayout(lines);
    row->addStretch(1);
    auto* cancel = button(QStringLiteral("Cancel"), "cancelIndexing", box);
    connect(cancel, &QPushButton::clicked, this, &RepositoryView::cancelIndexing);
    row->addWidget(cancel);
    // Fills the label at once from the state; otherwise it would stay blank until the next
    // progress signal.
    redrawProgress();
    return box;
}

// The label exists only while the indexing group is shown; progress reported at other times is
// ignored here and read when the group is next built.
void RepositoryView::redrawProgress() {
    if (progress_) {
        progress_->setText(text(state_.repositoryProgress()));
    }
}

QWidget* RepositoryView::indexingButtons(QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("indexingButtons"));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* start = button(QStringLiteral("Start indexing"), "startIndexing", widget);
    look::makeProminent(*start);
    // The flag is the only difference between the two runs: false for the ordinary start, true for
    // the full reindex below.
    connect(start, &QPushButton::clicked, this, [this] { state_.indexRepository(false); });
    auto* full = button(QStringLiteral("Force full reindex"), "forceFullReindex", widget);
    connect(full, &QPushButton::clicked, this, [this] { state_.indexRepository(true); });
    auto* exclusions = button(QStringLiteral("View exclusions"), "viewExclusions", widget);
    connect(exclusions, &QPushButton::clicked, this, &RepositoryView::showExclusions);
    auto* diagnostics = button(QStringLiteral("Index diagnostics"), "indexDiagnostics", widget);
    connect(diagnostics, &QPushButton::clicked, this, &RepositoryView::indexDiagnosticsRequested);
    for (auto* each : {start, full, exclusions, diagnostics}) {
        row->addWidget(each);
    }
    row->addStretch(1);
    return widget;
}

// The run may have ended between the drawing of the button and the click, in which case the
// progress text must not claim a cancellation.
void RepositoryView::cancelIndexing() {
    if (!state_.isIndexing()) {
        return;
    }
    // Set before the cancel call, so that a progress text reported during that call comes later
    // and is not overwritten by this one.
    state_.setRepositoryProgress("Cancelling indexing…");
    state_.cancelIndexing();
}

// While exclusions_ is set, a further call does nothing, so one sheet is open at a time. Without a
// snapshot the sheet opens with an empty list.
void RepositoryView::showExclusions() {
    if (exclusions_) {
        return;
    }
    const auto& snapshot = state_.repositorySnapshot();
    exclusions_ = new ExclusionsSheet(
        snapshot ? snapshot->excluded : std::vector<index::RepositoryExclusion>{}, this);
    exclusions_->setAttribute(Qt::WA_DeleteOnClose);
    exclusions_->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so the state's signals go on redrawing the view
    // behind the sheet. That is why the sheet is made on the heap and deletes itself on closing.
    exclusions_->open();
}

// Opens one link sheet at a time, in the same way as the exclusions. No result is read back: the
// sheet holds the same state and stores the association there itself.
void RepositoryView::showAssignment() {
    if (assignment_) {
        return;
    }
    assignment_ = new RepositoryLinkSheet(state_, this);
    assignment_->setAttribute(Qt::WA_DeleteOnClose);
    assignment_->setWindowModality(Qt::WindowModal);
    assignment_->open();
}

} // namespace qm::screens
