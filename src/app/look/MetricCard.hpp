#pragma once

// One large number or word with a label under it, as a white outlined card.

#include "app/look/RoundedCard.hpp"

class QLabel;

namespace qm::look {

class MetricCard : public RoundedCard {
    Q_OBJECT

public:
    MetricCard(const QString& value, const QString& label, QWidget* parent = nullptr);

    QString value() const;
    QString label() const;
    void setValue(const QString& value);

private:
    QLabel* value_;
    QLabel* label_;
};

} // namespace qm::look
