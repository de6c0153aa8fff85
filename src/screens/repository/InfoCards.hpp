#pragma once

// The Repository screen's two info cards: each a group box with a grid of label and value
// rows, shown side by side when they fit, else stacked with their first three rows only.

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QGroupBox;

namespace qm::screens {

using InfoRows = std::vector<std::pair<QString, QString>>;

// One card: the labels in the secondary colour, the values plain text that wraps where it must
// and can be selected.
QGroupBox* infoCard(const QString& title, const InfoRows& rows, QWidget* parent = nullptr);

struct InfoCardContent {
    QString title;
    InfoRows rows;
};

// Shows the first of two layouts that fits its width, chosen again at every resize.
class FitChoosingCards final : public QWidget {
    Q_OBJECT

public:
    FitChoosingCards(const InfoCardContent& first, const InfoCardContent& second,
                     QWidget* parent = nullptr);

    // New values for the same rows, set in place: a selection in a value that stays is kept.
    void setContent(const InfoCardContent& first, const InfoCardContent& second);

    bool showsWide() const { return showsWide_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(QSize size);

    QWidget* wide_;
    QWidget* narrow_;
    bool showsWide_ = true;
};

} // namespace qm::screens
