#include "screens/workspace/ProjectDetailView.hpp"

#include "look/FittedLabel.hpp"
#include "look/Palette.hpp"
#include "look/ProjectRow.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/TileGrid.hpp"
#include "screens/workspace/Widgets.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::screens {

// The order of the pairs is the order in which the tiles are added. Fallbacks apply to absent
// values only: a blocker summary that is present but empty gives a tile with an empty value.
std::vector<std::pair<QString, QString>> detailTiles(const client::Project& project) {
    return {
        {QStringLiteral("Current focus"),
         orFallback(project.currentFocus, QStringLiteral("Not set"))},
        {QStringLiteral("Next action"), orFallback(project.nextAction, QStringLiteral("Not set"))},
        {QStringLiteral("Blocker"),
         orFallback(project.blockerSummary, QStringLiteral("No blocker summary"))},
        {QStringLiteral("Target date"),
         project.targetDate ? abbreviatedDate(*project.targetDate) : QStringLiteral("No date")},
    };
}

// Presence decides, not content: an empty summary that is present still wins over a filled
// description, and the note is then empty.
QString projectNote(const client::Project& project) {
    if (project.summary) {
        return qt(*project.summary);
    }
    return orFallback(project.description,
                      QStringLiteral("No summary yet. Use the web workspace or Ask view to "
                                     "generate/review reasoning."));
}

ProjectDetailView::ProjectDetailView(app::AppState& state, QWidget* parent)
    : look::PageScroll(parent)
    , state_(state) {}

void ProjectDetailView::showProject(const std::optional<client::Project>& project) {
    // Both builders return a widget without a parent; setWidget takes ownership of it.
    QWidget* content = project ? projectPanel(*project) : emptyState();
    content->setAutoFillBackground(false);
    // The previous content is deleted by the scroll area.
    setWidget(content);
}

namespace {

// Makes one line of icon and caption for the header's right-hand column. The caller places the
// returned row in a layout.
QWidget* symbolLabel(const QString& text, std::string_view symbol, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(row);
    icon->setPixmap(look::symbolIcon(symbol, look::secondaryText()).pixmap(12, 12));
    QLabel* label =
        plainLabel(text, look::TextStyle::caption, QFont::DemiBold, Tone::secondary, row);
    // The leading stretch takes the spare width, so icon and text sit at the right edge and rows
    // of different length line up there.
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(label);
    return row;
}

} // namespace

QWidget* ProjectDetailView::projectPanel(const client::Project& project) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("projectPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    // At most two lines, drawn down to 0.82 of its size before it is cut.
    auto* name = new look::FittedLabel(qt(project.name), look::systemFont(34, QFont::Bold), 2, 28);
    name->setObjectName(QStringLiteral("projectTitle"));
    name->setAccessibleName(qt(project.name));
    QLabel* objective =
        plainLabel(orFallback(project.objective, QStringLiteral("No objective recorded yet.")),
                   look::TextStyle::title3, QFont::Normal, Tone::secondary);
    objective->setObjectName(QStringLiteral("projectObjective"));
    objective->setWordWrap(true);
    titles->addWidget(name);
    titles->addWidget(objective);
    header->addLayout(titles, 1);

    auto* labels = new QVBoxLayout;
    labels->setSpacing(8);
    auto* labelColumn = new QWidget(panel);
    labelColumn->setMinimumWidth(96);
    labelColumn->setLayout(labels);
    labels->addWidget(
        symbolLabel(look::displayStatus(project.health), "waveform.path.ecg", labelColumn));
    labels->addWidget(symbolLabel(qt(project.priority), "flag", labelColumn));
    labels->addWidget(symbolLabel(QString::number(project.progress) + QLatin1Char('%'),
                                  "chart.line.uptrend.xyaxis", labelColumn));
    labels->addStretch();
    header->addWidget(labelColumn, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* tiles = new TileGrid(panel);
    for (const auto& [title, value] : detailTiles(project)) {
        tiles->addTile(detailTile(title, value, tiles));
    }
    layout->addWidget(tiles);

    auto* note = new screens::Panel(10, panel);
    note->content().addWidget(
        plainLabel(QStringLiteral("Project note"), look::TextStyle::headline, QFont::DemiBold));
    QLabel* noteText =
        plainLabel(projectNote(project), look::TextStyle::body, QFont::Normal, Tone::secondary);
    noteText->setObjectName(QStringLiteral("projectNote"));
    noteText->setWordWrap(true);
    note->content().addWidget(noteText);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    const std::string path = "/projects/" + project.slug;
    for (const QString& label :
         {QStringLiteral("Open in web workspace"), QStringLiteral("Ask about this project")}) {
        auto* button = new QPushButton(label, panel);
        connect(button, &QPushButton::clicked, this,
                [this, path] { state_.openWebWorkspace(path); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    return panel;
}

// The stretches at both ends of the layout centre the icon and the two texts vertically, and each
// item is centred horizontally by its own alignment.
QWidget* ProjectDetailView::emptyState() {
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("noProjectSelected"));
    auto* layout = new QVBoxLayout(empty);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    layout->addStretch();
    auto* icon = new QLabel(empty);
    icon->setPixmap(look::symbolIcon("folder", look::secondaryText()).pixmap(42, 42));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(
        plainLabel(QStringLiteral("No project selected"), look::TextStyle::title2, QFont::Bold), 0,
        Qt::AlignHCenter);
    layout->addWidget(plainLabel(QStringLiteral("Create or select a project to inspect its "
                                                "current state."),
                                 look::TextStyle::body, QFont::Normal, Tone::secondary),
                      0, Qt::AlignHCenter);
    layout->addStretch();
    return empty;
}

} // namespace qm::screens
