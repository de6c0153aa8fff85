/*
 * Stacks a bold value over a secondary label inside a white RoundedCard. The two labels hold the
 * only copy of their texts, so reading and changing the value go straight to the widget.
 */
#include "app/look/MetricCard.hpp"

#include "app/look/Palette.hpp"
#include "app/look/TextStyles.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace qm::look {

MetricCard::MetricCard(const QString& value, const QString& label, QWidget* parent)
    : RoundedCard({Qt::white, 14, cardOutline()}, parent) {
    // The card takes any width offered but grows no taller than its content needs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(5);
    value_ = plainLabel(value, systemFont(32, QFont::Bold), this);
    value_->setObjectName(QStringLiteral("metricValue"));
    column->addWidget(value_);
    label_ = plainLabel(label, textFont(TextStyle::body), secondaryText(), this);
    label_->setObjectName(QStringLiteral("metricLabel"));
    column->addWidget(label_);
}

QString MetricCard::value() const {
    return value_->text();
}
QString MetricCard::label() const {
    return label_->text();
}
void MetricCard::setValue(const QString& value) {
    value_->setText(value);
}

} // namespace qm::look
