/*
 * Lays out one feature line: a painted dot on the left, a title over a wrapping detail text on the
 * right. The dot is a widget that draws itself, and the row keeps no state once it is built.
 */
#include "app/shell/CapabilityRow.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm::shell {

namespace {

class CapabilityDot : public QWidget {
public:
    explicit CapabilityDot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look::quillBlue());
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }
};

} // namespace

CapabilityRow::CapabilityRow(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* dotColumn = new QVBoxLayout;
    // The dot starts 7 pixels down and is 8 high, so its centre lies 11 pixels below the top of
    // the column; the stretch under it keeps it up by the title when the detail wraps.
    dotColumn->setContentsMargins(0, 7, 0, 0);
    dotColumn->addWidget(new CapabilityDot(this));
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(look::plainLabel(title, look::textFont(look::TextStyle::headline), this));
    auto* detailLabel = look::plainLabel(detail, look::textFont(look::TextStyle::body),
                                         look::secondaryText(), this);
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
}

} // namespace qm::shell
