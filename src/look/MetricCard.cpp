/*
 * Fits a bold value to the width of its card while the label below keeps its font. Both a resize
 * and a new value run the same fit, which starts again from the largest size, so the value grows
 * back when there is room. The value is stored apart from the label's text, which may be a cut
 * version of it.
 */
#include "look/MetricCard.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::look {
namespace {

constexpr int valueSize = 32;
// The caption size: smaller than that a value is no longer read at a glance.
constexpr int smallestValueSize = 12;

} // namespace

MetricCard::MetricCard(const QString& value, const QString& label, QWidget* parent)
    : RoundedCard({Qt::white, 14, cardOutline()}, parent)
    , value_(value) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(5);
    valueLabel_ = plainLabel(value, systemFont(valueSize, QFont::Bold), this);
    valueLabel_->setObjectName(QStringLiteral("metricValue"));
    // The card's width decides; the value is fitted to it rather than widening the card.
    valueLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Held at the height of the largest font, so a value drawn smaller does not make the card
    // lower than its neighbours.
    valueLabel_->setFixedHeight(valueLabel_->sizeHint().height());
    column->addWidget(valueLabel_);
    label_ = plainLabel(label, textFont(TextStyle::body), secondaryText(), this);
    label_->setObjectName(QStringLiteral("metricLabel"));
    column->addWidget(label_);
}

// Gives the value as it was set, even while the card shows it cut.
QString MetricCard::value() const {
    return value_;
}
QString MetricCard::label() const {
    return label_->text();
}
void MetricCard::setValue(const QString& value) {
    value_ = value;
    fitValue();
}

void MetricCard::resizeEvent(QResizeEvent* event) {
    RoundedCard::resizeEvent(event);
    fitValue();
}

void MetricCard::fitValue() {
    // With margins of 16 on both sides, a contents width of 200 leaves 168 for the value.
    const int room = contentsRect().width() - layout()->contentsMargins().left() -
                     layout()->contentsMargins().right();
    // Without room nothing is changed; the stored value is fitted at the next resize.
    if (room <= 0) {
        return;
    }
    int size = valueSize;
    while (size > smallestValueSize &&
           QFontMetrics(systemFont(size, QFont::Bold)).horizontalAdvance(value_) > room) {
        --size;
    }
    const QFont font = systemFont(size, QFont::Bold);
    valueLabel_->setFont(font);
    // Returns the value unchanged when it fits, which is why comparing the two tells whether a
    // tooltip is needed.
    const QString shown = QFontMetrics(font).elidedText(value_, Qt::ElideRight, room);
    valueLabel_->setText(shown);
    valueLabel_->setToolTip(shown == value_ ? QString() : value_);
}

} // namespace qm::look
