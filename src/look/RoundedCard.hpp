#pragma once

// A frame painted as a rounded card: a fill, a corner radius and an optional one-pixel outline.
// Its children are laid out inside by whatever layout its user gives it.

#include <QColor>
#include <QFrame>

#include <optional>

class QPainter;

namespace qm::look {

struct CardLook {
    QColor fill = Qt::white;
    qreal cornerRadius = 10;
    std::optional<QColor> outline;
};

class RoundedCard : public QFrame {
    Q_OBJECT

public:
    explicit RoundedCard(CardLook look, QWidget* parent = nullptr);

    const CardLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardLook look_;
};

// Black at the opacity the cards' outlines use.
QColor cardOutline();

// A soft shadow under a rounded rectangle: black at `opacity`, spread over about `blur`
// points, moved `offsetY` points down.
void paintSoftShadow(QPainter& painter, const QRectF& shape, qreal cornerRadius, qreal blur,
                     qreal offsetY, qreal opacity);

} // namespace qm::look
