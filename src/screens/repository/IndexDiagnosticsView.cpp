/*
 * Draws the diagnostics screen from the application state and, when a state signal arrives,
 * redraws just the parts it concerns. A new snapshot rebuilds the lookup first, then the file
 * rows, the overview and the file panel, because the later steps read what the earlier ones set.
 * The chosen file is kept as an id rather than a row, so it outlives filtering and new snapshots.
 * The list's selection is made to follow that id, and selectingRow_ keeps this from being taken
 * for a click. The self-check reports in an alert, which waits while the stored snapshot is still
 * being read.
 */
#include "screens/repository/IndexDiagnosticsView.hpp"

#include "look/HeaderBlock.hpp"
#include "look/Legibility.hpp"
#include "look/MetricCard.hpp"
#include "look/Palette.hpp"
#include "look/PanelStyle.hpp"
#include "look/TextStyles.hpp"
#include "screens/repository/DiagnosticsLookup.hpp"
#include "screens/repository/ElidedLabel.hpp"
#include "screens/repository/FileListModel.hpp"
#include "screens/repository/ValueText.hpp"
#include "state/AppState.hpp"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStringListModel>
#include <QVBoxLayout>

namespace qm::screens {

namespace {

constexpr int metricMinimumWidth = 145;
constexpr int gridSpacing = 8;
// Rows a file's list shows before it scrolls on its own.
constexpr int listedRows = 12;
// The alert's sentence is read on a line or two, its title whole.
constexpr int alertTextWidth = 400;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Cards in as many columns of at least the minimum width as fit, re-laid at every resize.
class MetricGrid final : public QWidget {
public:
    explicit MetricGrid(QWidget* parent)
        : QWidget(parent)
        , grid_(new QGridLayout(this)) {
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setSpacing(gridSpacing);
    }

    void add(QWidget* card) {
        // The columns follow the width offered; a card never widens the grid.
        card->setMinimumWidth(metricMinimumWidth);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        cards_.push_back(card);
        // The width may still change before the grid is first shown; resizeEvent then arranges the
        // cards again.
        arrange(columnsFor(width()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange(columnsFor(event->size().width()));
    }

private:
    // n columns take n * 145 + (n - 1) * 8 pixels, so adding one spacing to the width lets a plain
    // division count them. A width of 298 gives 306 / 153 = 2 columns, 297 gives 1. The lower
    // bound of 1 also keeps arrange() from dividing by zero.
    static int columnsFor(int width) {
        return std::max(1, (width + gridSpacing) / (metricMinimumWidth + gridSpacing));
    }

    void arrange(int columns) {
        // The column count alone is not enough: a card just added is in cards_ but not yet in the
        // layout, and must be placed even when the columns stay as they are.
        if (columns == columns_ && grid_->count() == static_cast<int>(cards_.size())) {
            return;
        }
        columns_ = columns;
        for (auto* card : cards_) {
            grid_->removeWidget(card);
        }
        for (int column = 0; column < grid_->columnCount(); ++column) {
            grid_->setColumnStretch(column, 0);
        }
        // Cards fill row by row in the order they were added. With 3 columns the card at index 7
        // goes to row 7 / 3 = 2, column 7 % 3 = 1.
        for (std::size_t at = 0; at < cards_.size(); ++at) {
            const int position = static_cast<int>(at);
            grid_->addWidget(cards_[at], position / columns, position % columns);
        }
        for (int column = 0; column < columns; ++column) {
            grid_->setColumnStretch(column, 1);
            grid_->setColumnMinimumWidth(column, metricMinimumWidth);
        }
    }

    QGridLayout* grid_;
    std::vector<QWidget*> cards_;
    int columns_ = 0;
};

QLabel* headline(const QString& title, QWidget* parent) {
    return look::plainLabel(title, look::textFont(look::TextStyle::headline), parent);
}

// One plain-text row per line, scrolling on its own past a dozen rows.
QListView* rowList(QStringList rows, const char* name, QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(QString::fromUtf8(name));
    // Counted before the rows are moved into the model, since the list is not to be read after
    // that.
    const auto count = static_cast<int>(rows.size());
    view->setModel(new QStringListModel(std::move(rows), view));
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    const int rowHeight = view->fontMetrics().height() + 4;
    // The height is fixed from the row count, up to listedRows. With rows 20 pixels high, 3 rows
    // give 64 pixels, while 12 and 30 rows both give 244, the latter scrolling. An empty list gets
    // height 0 and is hidden below, leaving only its headline.
    view->setFixedHeight(std::min(count, listedRows) * rowHeight + (count > 0 ? 4 : 0));
    view->setVisible(count > 0);
    return view;
}

} // namespace

// Builds the fixed frame, connects it to the state and draws once. The overview and the file panel
// are not made here but inserted into column_ by the redraw methods.
IndexDiagnosticsView::IndexDiagnosticsView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state) {
    setObjectName(QStringLiteral("indexDiagnosticsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The screen's toolbar item, which the window shows in its toolbar.
    selfCheck_ = new QAction(QStringLiteral("Run Index Self-Check"), this);
    selfCheck_->setObjectName(QStringLiteral("runSelfCheck"));
    connect(selfCheck_, &QAction::triggered, this, &IndexDiagnosticsView::runSelfCheck);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    auto* sidebar = new QWidget(split);
    sidebar->setMinimumWidth(220);
    auto* sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(8, 8, 8, 0);
    sideColumn->addWidget(look::plainLabel(QStringLiteral("Index Diagnostics"),
                                           look::textFont(look::TextStyle::headline), sidebar));
    search_ = new QLineEdit(sidebar);
    search_->setObjectName(QStringLiteral("fileSearch"));
    search_->setPlaceholderText(QStringLiteral("Search safe relative paths"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &IndexDiagnosticsView::setQuery);
    sideColumn->addWidget(search_);
    files_ = new FileListModel(this);
    // The list shows the filter, not files_ itself, so a row number of the view has to be mapped
    // before it is used as a row of files_ or an index into the snapshot.
    filter_ = new FileFilterModel(*files_, this);
    list_ = new QListView(sidebar);
    list_->setObjectName(QStringLiteral("fileList"));
    list_->setModel(filter_);
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setItemDelegate(new FileRowDelegate(list_));
    look::useLegibleSelection(*list_);
    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the wrong one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IndexDiagnosticsView::listSelectionChanged);
    sideColumn->addWidget(list_, 1);
    split->addWidget(sidebar);

    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("diagnosticsDetail"));
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(16);
    // A long folder name is elided, whole in the tooltip.
    heading_ =
        new ElidedLabel(QString(), look::textFont(look::TextStyle::title3, QFont::Bold), page);
    heading_->setObjectName(QStringLiteral("diagnosticsHeading"));
    column_->addWidget(heading_);
    // The stretch stays last and holds the content at the top. The redraw methods insert before it
    // by position: heading 0, overview 1, file panel 2.
    column_->addStretch(1);
    scroll->setWidget(page);
    split->addWidget(scroll);
    // Extra width goes to the detail side; the sidebar keeps its size when the window grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 900});

    connect(&state_, &app::AppState::repositorySnapshotChanged, this,
            &IndexDiagnosticsView::snapshotChanged);
    connect(&state_, &app::AppState::repositoryAuthorizationChanged, this,
            &IndexDiagnosticsView::redrawHeading);
    connect(&state_, &app::AppState::repositoryStageDurationsChanged, this,
            &IndexDiagnosticsView::redrawStages);
    connect(&state_, &app::AppState::storedRepositorySnapshotRead, this,
            &IndexDiagnosticsView::storedSnapshotRead);

    // The signals report only later changes, so what the state holds already is drawn here.
    redrawHeading();
    snapshotChanged();
}

IndexDiagnosticsView::~IndexDiagnosticsView() = default;

void IndexDiagnosticsView::snapshotChanged() {
    const auto& snapshot = state_.repositorySnapshot();
    // Replaced before anything is redrawn: the overview takes its counts from the lookup and the
    // file panel its record indexes, and both must belong to the current snapshot.
    lookup_ = snapshot ? std::make_unique<DiagnosticsLookup>(*snapshot) : nullptr;
    // Whatever the model reset does to the list's selection is no choice of the user's, so the
    // guard keeps selectedFileID_ as it is.
    selectingRow_ = true;
    files_->setFiles(snapshot ? &snapshot->files : nullptr);
    selectingRow_ = false;
    // The reset leaves no row selected. The chosen id is looked up among the new rows and selected
    // again if it is there; if not, the id is still kept and may match a later snapshot.
    selectListRow();
    redrawOverview();
    redrawFilePanel();
}

void IndexDiagnosticsView::redrawHeading() {
    const auto& authorization = state_.repositoryAuthorization();
    heading_->setFullText(authorization ? text(authorization->displayPath)
                                        : QStringLiteral("No selected repository"));
}

void IndexDiagnosticsView::setQuery(const QString& query) {
    query_ = query;
    // Setting the field emits textChanged, which calls this method again with the field's text.
    // That inner call finds both equal and does the filtering, so the outer one has nothing left
    // to do. Typed text arrives with the field already equal and goes straight on.
    if (search_->text() != query) {
        search_->setText(query);
        return;
    }
    // Rows leaving the list move the view's current row; that is no choice of the user's.
    selectingRow_ = true;
    filter_->setQuery(query);
    selectingRow_ = false;
    selectListRow();
    // The chosen file may be another record of the same id now; the panel follows.
    redrawFilePanel();
}

// selectListRow works under the guard, so listSelectionChanged does not redraw the panel and it is
// done here. An id the snapshot does not have is kept, but shows no selected row and no panel.
void IndexDiagnosticsView::chooseFile(const QString& fileID) {
    selectedFileID_ = fileID;
    selectListRow();
    redrawFilePanel();
}

// Makes the list's selection match selectedFileID_, never the other way round. It ends with the
// guard off, so a caller that needs its own guarded stretch must finish it before calling this.
void IndexDiagnosticsView::selectListRow() {
    selectingRow_ = true;
    auto* selection = list_->selectionModel();
    const int sourceRow = selectedFileID_ ? files_->rowOf(*selectedFileID_) : -1;
    // mapFromSource returns an invalid index for a row the filter hides. The selection is then
    // cleared while the file stays chosen, and its row is selected again once the filter lets it
    // through.
    const QModelIndex shown =
        sourceRow >= 0 ? filter_->mapFromSource(files_->index(sourceRow)) : QModelIndex();
    if (shown.isValid()) {
        selection->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
    selectingRow_ = false;
}

void IndexDiagnosticsView::listSelectionChanged() {
    if (selectingRow_) {
        return;
    }
    // Only the user clears the list's selection here: the screen's own changes are guarded.
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        selectedFileID_.reset();
    } else {
        // The proxy passes the role on to files_, so the id can be read from the view's index
        // without mapping it back.
        selectedFileID_ = rows.first().data(FileListModel::idRole).toString();
    }
    redrawFilePanel();
}

// Turns the chosen id into an index into snapshot->files, or nothing when no file is chosen, there
// is no snapshot or the id is not in it. Several records may share an id: if records 2 and 5 do
// and the search text matches only the path of 5, the result is 5; if it matches neither, the
// result is 2.
std::optional<std::size_t> IndexDiagnosticsView::selectedFile() const {
    const auto& snapshot = state_.repositorySnapshot();
    if (!selectedFileID_ || !snapshot || !lookup_) {
        return std::nullopt;
    }
    const std::string id = selectedFileID_->toStdString();
    const auto first = lookup_->fileNamed(id);
    if (first < 0) {
        return std::nullopt;
    }
    const auto firstAt = static_cast<std::size_t>(first);
    // Repeats the rule of FileFilterModel::filterAcceptsRow, and the two must stay alike or the
    // panel could show a record the list hides. The snapshot index serves as a row of files_,
    // which holds the records in the same order.
    const auto listed = [&](std::size_t at) {
        return query_.isEmpty() ||
               files_->path(static_cast<int>(at)).contains(query_, Qt::CaseInsensitive);
    };
    if (listed(firstAt)) {
        return firstAt;
    }
    // Another record of the same id may be listed; else the first record stays chosen.
    for (std::size_t at = firstAt + 1; at < snapshot->files.size(); ++at) {
        if (snapshot->files[at].id == id && listed(at)) {
            return at;
        }
    }
    return firstAt;
}

void IndexDiagnosticsView::redrawStages() {
    // Every progress report of a run lands here: only the stage rows are redrawn.
    if (!stages_) {
        return;
    }
    auto* overview = stages_->parentWidget();
    auto* replacement = stagePanel(overview);
    // replaceWidget hands back the layout item of the old panel, which the caller owns. Deleting
    // the item does not delete the widget, so that is done separately.
    delete overview->layout()->replaceWidget(stages_, replacement);
    stages_->deleteLater();
    stages_ = replacement;
}

void IndexDiagnosticsView::redrawOverview() {
    // The stage panel is a child of the overview and goes with it. Clearing the pointer first
    // keeps redrawStages from touching the old panel when no new overview is built.
    stages_ = nullptr;
    if (overview_) {
        column_->removeWidget(overview_);
        overview_->deleteLater();
    }
    auto* page = column_->parentWidget();
    const auto& snapshot = state_.repositorySnapshot();
    if (snapshot) {
        overview_ = buildOverview(page);
    } else if (state_.isReadingStoredRepositorySnapshot()) {
        overview_ =
            look::plainLabel(QStringLiteral("Loading…"), look::textFont(look::TextStyle::body),
                             look::secondaryText(), page);
        overview_->setObjectName(QStringLiteral("loadingDiagnostics"));
    } else {
        overview_ = look::plainLabel(
            QStringLiteral("No persisted diagnostics are available for the selected repository."),
            look::textFont(look::TextStyle::body), look::secondaryTextOnPaper(), page);
        overview_->setObjectName(QStringLiteral("noDiagnostics"));
    }
    // Directly below the heading; a file panel already shown moves back to position 2.
    column_->insertWidget(1, overview_);
}

// Needs both a snapshot and a lookup, as it dereferences them unchecked. redrawOverview calls it
// only when there is a snapshot, and snapshotChanged makes the lookup before redrawing.
QWidget* IndexDiagnosticsView::buildOverview(QWidget* parent) {
    const auto& snapshot = *state_.repositorySnapshot();
    const auto& counts = lookup_->counts();
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("overview"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new look::HeaderBlock(
        QStringLiteral("Index diagnostics"),
        QStringLiteral("Local metadata only — source contents are never shown here."), widget));
    auto* grid = new MetricGrid(widget);
    grid->setObjectName(QStringLiteral("metrics"));
    const auto number = [](std::int64_t value) {
        return QString::number(static_cast<qlonglong>(value));
    };
    const std::pair<QString, QString> metrics[] = {
        {QStringLiteral("Revision"), text(revisionText(snapshot.git))},
        {QStringLiteral("Files"), number(counts.files)},
        {QStringLiteral("Changed"), number(counts.changed)},
        {QStringLiteral("Reused"), number(counts.reused)},
        {QStringLiteral("Symbols"), number(counts.symbols)},
        {QStringLiteral("Edges"), number(counts.edges)},
        {QStringLiteral("Parse errors"), number(counts.errors)},
        {QStringLiteral("Exclusions"), number(counts.exclusions)},
    };
    // The cards appear in the order of the array, and each object name is built from the label, so
    // renaming a label also renames its card.
    for (const auto& [label, value] : metrics) {
        auto* card = new look::MetricCard(value, label, grid);
        card->setObjectName(QStringLiteral("metric:") + label);
        grid->add(card);
    }
    column->addWidget(grid);
    // Remembered apart from the overview so that redrawStages can exchange it without rebuilding
    // the metric cards.
    stages_ = stagePanel(widget);
    column->addWidget(stages_);
    return widget;
}

// Only builds and returns the panel. The callers assign stages_, since redrawStages still needs
// the old panel at that moment. With no durations the headline stands alone.
QWidget* IndexDiagnosticsView::stagePanel(QWidget* parent) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(headline(QStringLiteral("Stage durations"), content));
    // std::map keeps its keys in plain ascending order.
    for (const auto& [stage, seconds] : state_.repositoryStageDurations()) {
        auto* row = look::plainLabel(text(stageRow(stage, seconds)),
                                     look::textFont(look::TextStyle::body), content);
        row->setObjectName(QStringLiteral("stage:") + text(stage));
        column->addWidget(row);
    }
    auto* panel = look::panelStyle(content, parent);
    panel->setObjectName(QStringLiteral("stageDurations"));
    return panel;
}

void IndexDiagnosticsView::redrawFilePanel() {
    if (filePanel_) {
        column_->removeWidget(filePanel_);
        filePanel_->deleteLater();
        // Cleared before the early return below, so filePanel() is null whenever no file is shown.
        filePanel_ = nullptr;
    }
    const auto chosen = selectedFile();
    if (!chosen) {
        return;
    }
    const auto& snapshot = *state_.repositorySnapshot();
    const auto& file = snapshot.files[*chosen];

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new ValueText(text(file.relativePath),
                                look::textFont(look::TextStyle::title3, QFont::Bold), content);
    title->setObjectName(QStringLiteral("filePath"));
    title->setAccessibleName(QStringLiteral("Path"));
    column->addWidget(title);
    auto* facts = new QFormLayout;
    const QFont body = look::textFont(look::TextStyle::body);
    // The parser row is the same text for every file; the other three come from the chosen record.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Language"), text(file.language)},
        {QStringLiteral("Content hash"), text(file.contentHash)},
        {QStringLiteral("Parser"), QStringLiteral("quillmere-native-parser/1.0.0")},
        {QStringLiteral("Latest run"), text(latestRunText(file.status))},
    };
    for (const auto& [label, value] : rows) {
        auto* shown = new ValueText(value, body, content);
        shown->setObjectName(QStringLiteral("fact:") + label);
        shown->setAccessibleName(label);
        facts->addRow(look::plainLabel(label, body, content), shown);
    }
    column->addLayout(facts);

    QStringList symbols;
    // The lookup gives positions in the snapshot's own vectors, so it must have been built from
    // this same snapshot. The three loops here work alike.
    for (const auto at : lookup_->symbolsOf(file.id)) {
        symbols.push_back(text(symbolRow(snapshot.symbols[at])));
    }
    QStringList dependencies;
    for (const auto at : lookup_->edgesFrom(file.id)) {
        dependencies.push_back(text(dependencyRow(snapshot.edges[at])));
    }
    QStringList warnings;
    for (const auto at : lookup_->errorsOf(file.id)) {
        warnings.push_back(text(warningRow(snapshot.errors[at])));
    }
    column->addWidget(headline(QStringLiteral("Symbols"), content));
    column->addWidget(rowList(std::move(symbols), "symbols", content));
    column->addWidget(headline(QStringLiteral("Dependencies"), content));
    column->addWidget(rowList(std::move(dependencies), "dependencies", content));
    column->addWidget(headline(QStringLiteral("Warnings"), content));
    column->addWidget(rowList(std::move(warnings), "warnings", content));

    filePanel_ = look::panelStyle(content, column_->parentWidget());
    filePanel_->setObjectName(QStringLiteral("filePanel"));
    // Position 2 counts on the overview already being in the column, which is why snapshotChanged
    // draws the overview first.
    column_->insertWidget(2, filePanel_);
}

void IndexDiagnosticsView::runSelfCheck() {
    // An empty check_ beside an open alert is the sign that the check is still waiting, which
    // storedSnapshotRead tests.
    check_.reset();
    // A second run replaces the alert instead of stacking another. Deleting a dialog emits no
    // finished signal, so the old alert's removal does not clear the new result.
    if (alert_) {
        alert_->deleteLater();
    }
    auto* alert = new QMessageBox(this);
    alert_ = alert;
    alert->setObjectName(QStringLiteral("selfCheckAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setIcon(QMessageBox::NoIcon);
    alert->setStandardButtons(QMessageBox::NoButton);
    // With the reject role this button also answers to Escape.
    alert->addButton(QStringLiteral("Done"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    // Closing deletes the alert, and alert_, a QPointer, then turns null by itself.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However the alert goes, the result it showed goes with it.
    connect(alert, &QMessageBox::finished, this, [this] { check_.reset(); });
    if (state_.isReadingStoredRepositorySnapshot()) {
        // Right after launch the stored snapshot may still be on its way: the check waits for
        // it (storedSnapshotRead) rather than judge a snapshot that is not there yet.
        showInAlert(*alert, QStringLiteral("Self-check"), QStringLiteral("Loading…"));
    } else {
        showSelfCheckResult(*alert);
    }
    // open() returns at once, unlike exec(), so the event loop goes on and storedSnapshotRead can
    // still fill in a waiting alert.
    alert->open();
}

void IndexDiagnosticsView::showSelfCheckResult(QMessageBox& alert) {
    // Storing the result also ends the waiting state, so a later read of the snapshot does not run
    // the check again for this alert.
    check_ = state_.runIndexSelfCheck();
    QStringList lines;
    for (const auto& line : check_->diagnostics) {
        lines.push_back(text(line));
    }
    // The status becomes the title and the diagnostics the message, one per line, in place of
    // "Loading…" if that was shown.
    showInAlert(alert, text(std::string(json::rawValue(check_->status))),
                lines.join(QLatin1Char('\n')));
}

void IndexDiagnosticsView::showInAlert(QMessageBox& alert, const QString& title,
                                       const QString& message) {
    alert.setWindowTitle(title);
    alert.setText(title);
    // Qt makes the informative label only when it gets a text that is not empty, so the search for
    // it has to come after this call and may find nothing.
    alert.setInformativeText(message);
    // The lines may quote paths and names from the checkout: never markup.
    if (auto* informative =
            alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    // A message box is only as wide as its longest word unless its text asks for more.
    if (auto* shown = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        shown->setMinimumWidth(alertTextWidth);
    }
}

void IndexDiagnosticsView::storedSnapshotRead() {
    // Runs the check only for an alert that is still open and has no result yet; if it was closed
    // during the read, nothing is run.
    if (auto* alert = alert_.data(); alert && !check_) {
        showSelfCheckResult(*alert);
    }
    // If snapshotChanged has drawn the overview already, the name differs and nothing is done.
    // Otherwise the read brought no redraw, and the loading line must give way to what the state
    // holds now.
    if (overview_ && overview_->objectName() == QStringLiteral("loadingDiagnostics")) {
        redrawOverview();
    }
}

} // namespace qm::screens
