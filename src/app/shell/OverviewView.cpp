/*
 * Builds the overview page: a header, a grid of four metric cards, and two panels listing projects
 * and inbox entries. Whenever one of the connected state signals fires, refresh() reads the state
 * anew, sets the card values and rebuilds the rows of both panels. The rows keep no state of their
 * own, so they can be thrown away at each refresh. The grid separately chooses its column count
 * from its width.
 */
#include "app/shell/OverviewView.hpp"

#include "look/FittedLabel.hpp"
#include "look/HeaderBlock.hpp"
#include "look/MetricCard.hpp"
#include "look/Palette.hpp"
#include "look/PanelStyle.hpp"
#include "look/ProjectRow.hpp"
#include "look/RoundedCard.hpp"
#include "look/TextStyles.hpp"
#include "state/AppState.hpp"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::shell {

namespace {

using look::TextStyle;

constexpr int metricMinimumWidth = 210;
constexpr int metricSpacing = 14;
constexpr std::size_t portfolioLimit = 6;
constexpr std::size_t reviewLimit = 5;

// The order is a contract: setValues() pairs values with cards by position, so refresh() must list
// its values in this same order.
const std::vector<QString>& metricLabels() {
    static const std::vector<QString> labels{
        QStringLiteral("Projects"), QStringLiteral("Open tasks"),
        QStringLiteral("Inbox items to review"), QStringLiteral("MiniPC server")};
    return labels;
}

// Removes from index `keep` on; later items move down, so the index stays the same. With keep = 1
// the heading survives. A layout item does not own its widget, so both are deleted, the widget
// first because it is reached through the item.
void clearRows(QVBoxLayout& rows, int keep) {
    while (rows.count() > keep) {
        QLayoutItem* item = rows.takeAt(keep);
        delete item->widget();
        delete item;
    }
}

QWidget* inboxRow(const client::InboxEntry& entry, QWidget* parent) {
    auto* row = new look::RoundedCard({Qt::white, 10, std::nullopt}, parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    const QString title =
        entry.title ? QString::fromStdString(*entry.title) : QStringLiteral("Untitled capture");
    auto* titleLabel =
        look::plainLabel(title, look::textFont(TextStyle::subheadline, QFont::DemiBold), row);
    titleLabel->setObjectName(QStringLiteral("inboxTitle"));
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto* content = new look::FittedLabel(QString::fromStdString(entry.rawContent),
                                          look::textFont(TextStyle::caption), 2, 0, row);
    look::setTextColor(*content, look::secondaryText());
    content->setObjectName(QStringLiteral("inboxContent"));
    column->addWidget(content);
    return row;
}

QVBoxLayout* panelColumn(QWidget* content, const QString& heading) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(look::plainLabel(heading, look::textFont(TextStyle::headline), content));
    return column;
}

} // namespace

// Solves n * 210 + (n - 1) * 14 <= width for n. A width of 658 gives 672 / 224 = 3 columns, 657
// gives 2, and four need 882. The lower bound of 1 also keeps arrange() from dividing by zero.
int metricColumns(int width) {
    return std::max(1, (width + metricSpacing) / (metricMinimumWidth + metricSpacing));
}

MetricGrid::MetricGrid(QWidget* parent)
    : QWidget(parent)
    , grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(metricSpacing);
    grid_->setVerticalSpacing(metricSpacing);
    for (const auto& label : metricLabels()) {
        cards_.push_back(new look::MetricCard(QString(), label, this));
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    arrange(static_cast<int>(cards_.size()));
}

// Stops at the shorter of the two lists: surplus values are ignored, and cards without a value
// keep their old one.
void MetricGrid::setValues(const std::vector<QString>& values) {
    for (std::size_t i = 0; i < cards_.size() && i < values.size(); ++i) {
        cards_[i]->setValue(values[i]);
    }
}

void MetricGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(metricColumns(event->size().width()));
}

void MetricGrid::arrange(int columns) {
    columns = std::min(columns, static_cast<int>(cards_.size()));
    // Most steps of a resize leave the column count as it was; returning here avoids laying out
    // the cards again.
    if (columns == columns_) {
        return;
    }
    for (auto* card : cards_) {
        grid_->removeWidget(card);
    }
    // Covers all four possible columns, not just those in use: going from 4 to 2, columns 2 and 3
    // must lose their stretch or they would go on taking a share of the width.
    for (int c = 0; c < 4; ++c) {
        grid_->setColumnStretch(c, c < columns ? 1 : 0);
        grid_->setColumnMinimumWidth(c, 0);
    }
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const int index = static_cast<int>(i);
        // Fills row by row: with 3 columns the fourth card, index 3, goes to row 1, column 0.
        grid_->addWidget(cards_[i], index / columns, index % columns);
    }
    columns_ = columns;
    updateGeometry();
}

OverviewView::OverviewView(app::AppState& state, QWidget* parent)
    : look::PageScroll(parent)
    , state_(state) {

    auto* page = new QWidget;
    look::usePaperBackground(*page);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(22);
    stack->addWidget(new look::HeaderBlock(
        QStringLiteral("Quillmere Companion"),
        QStringLiteral(
            "Capture speech, meetings, notes, tasks and questions into one Quillmere workspace."),
        page));
    metrics_ = new MetricGrid(page);
    stack->addWidget(metrics_);

    auto* panels = new QHBoxLayout;
    panels->setSpacing(16);
    auto* portfolioContent = new QWidget;
    portfolioRows_ = panelColumn(portfolioContent, QStringLiteral("Active portfolio"));
    portfolio_ = look::panelStyle(portfolioContent, page);
    auto* reviewContent = new QWidget;
    reviewRows_ = panelColumn(reviewContent, QStringLiteral("Review queue"));
    reviewQueue_ = look::panelStyle(reviewContent, page);
    panels->addWidget(portfolio_, 1, Qt::AlignTop);
    panels->addWidget(reviewQueue_, 1, Qt::AlignTop);
    stack->addLayout(panels);
    stack->addStretch(1);
    // The page was created without a parent; the scroll area takes ownership of it here.
    setWidget(page);

    // All six signals have the same type, so one loop can connect them. A change announced by
    // several of them refreshes the page several times, which gives the same result.
    for (const auto signal :
         {&app::AppState::projectsChanged, &app::AppState::tasksChanged,
          &app::AppState::inboxChanged, &app::AppState::healthChanged,
          &app::AppState::openTaskCountChanged, &app::AppState::reviewInboxCountChanged}) {
        connect(&state_, signal, this, &OverviewView::refresh);
    }
    refresh();
}

void OverviewView::refresh() {
    const auto& health = state_.health();
    // "Check" stands both for no health answer and for an answer without a working database, two
    // cases that the health pill words differently.
    metrics_->setValues({
        QString::number(state_.projects().size()),
        QString::number(state_.openTaskCount()),
        QString::number(state_.reviewInboxCount()),
        health && health->database ? QStringLiteral("Online") : QStringLiteral("Check"),
    });
    refreshPortfolio();
    refreshReviewQueue();
}

void OverviewView::refreshPortfolio() {
    // The first item of the column is its heading, so new rows are added below it.
    clearRows(*portfolioRows_, 1);
    auto* content = portfolioRows_->parentWidget();
    const auto& projects = state_.projects();
    const auto count = std::min(projects.size(), portfolioLimit);
    for (std::size_t i = 0; i < count; ++i) {
        portfolioRows_->addWidget(new look::ProjectRow(projects[i], content));
    }
}

void OverviewView::refreshReviewQueue() {
    clearRows(*reviewRows_, 1);
    auto* content = reviewRows_->parentWidget();
    const auto& inbox = state_.inbox();
    // Takes the first entries in the state's own order: of 8 entries, the first 5 are shown.
    const auto count = std::min(inbox.size(), reviewLimit);
    for (std::size_t i = 0; i < count; ++i) {
        reviewRows_->addWidget(inboxRow(inbox[i], content));
    }
    // This label is a row like the others, so clearRows() removes it at the next refresh.
    if (inbox.empty()) {
        auto* empty =
            look::plainLabel(QStringLiteral("Nothing waiting in the inbox."),
                             look::textFont(TextStyle::body), look::secondaryText(), content);
        empty->setObjectName(QStringLiteral("inboxEmpty"));
        reviewRows_->addWidget(empty);
    }
}

} // namespace qm::shell
