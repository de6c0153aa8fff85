#pragma once

// One large number or word with a label under it, as a white outlined card. A value wider than
// the card is drawn smaller until it fits (down to the caption size), only past that cut with an
// ellipsis, the whole value then in its tooltip.

#include "look/RoundedCard.hpp"

class QLabel;

namespace qm::look {

class MetricCard : public RoundedCard {
    Q_OBJECT

public:
    MetricCard(const QString& value, const QString& label, QWidget* parent = nullptr);

    QString value() const;
    QString label() const;
    void setValue(const QString& value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitValue();

    QString value_;
    QLabel* valueLabel_;
    QLabel* label_;
};

} // namespace qm::look
