#pragma once

// The overview: four metric cards, the first projects and the first inbox entries, redrawn
// whenever the state's lists or health change. It keeps nothing of its own.

#include "look/PageScroll.hpp"

#include <vector>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace qm::app {
class AppState;
}
namespace qm::look {
class MetricCard;
}

namespace qm::shell {

// The columns of the metric grid at `width`: the most 210-point columns, 14 apart, that fit
// (at least one).
int metricColumns(int width);

// The four cards, laid out row by row by the column rule.
class MetricGrid : public QWidget {
    Q_OBJECT

public:
    explicit MetricGrid(QWidget* parent = nullptr);

    void setValues(const std::vector<QString>& values);
    const std::vector<look::MetricCard*>& cards() const { return cards_; }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int columns);

    std::vector<look::MetricCard*> cards_;
    QGridLayout* grid_;
    int columns_ = 0;
};

class OverviewView : public look::PageScroll {
    Q_OBJECT

public:
    explicit OverviewView(app::AppState& state, QWidget* parent = nullptr);

    MetricGrid& metrics() const { return *metrics_; }
    // The rows of the two panels as they stand.
    QWidget& portfolioPanel() const { return *portfolio_; }
    QWidget& reviewQueuePanel() const { return *reviewQueue_; }

private:
    void refresh();
    void refreshPortfolio();
    void refreshReviewQueue();

    app::AppState& state_;
    MetricGrid* metrics_;
    QWidget* portfolio_ = nullptr;
    QVBoxLayout* portfolioRows_ = nullptr;
    QWidget* reviewQueue_ = nullptr;
    QVBoxLayout* reviewRows_ = nullptr;
};

} // namespace qm::shell
