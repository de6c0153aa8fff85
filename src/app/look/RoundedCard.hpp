#pragma once

// A frame painted as a rounded card: a fill, a corner radius and an optional one-pixel outline.
// Its children are laid out inside by whatever layout its user gives it.

#include <QColor>
#include <QFrame>

#include <optional>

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

} // namespace qm::look
