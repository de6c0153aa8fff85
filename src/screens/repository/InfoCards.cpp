/*
 * Shows two titled cards of label and value rows, side by side where they fit and otherwise
 * stacked with only their first rows. Both arrangements are built once, and a resize merely
 * switches between them. New values are written into the existing fields, found by object name, so
 * labels and row counts stay as constructed.
 */
#include "screens/repository/InfoCards.hpp"

#include "look/Legibility.hpp"
#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "screens/repository/ValueText.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qm::screens {

namespace {

constexpr std::size_t narrowRows = 3;

// Copies at most narrowRows rows: 7 rows give the first 3, 2 rows give both. The minimum keeps the
// end iterator inside a shorter list.
InfoRows firstRows(const InfoRows& rows) {
    return InfoRows(rows.begin(),
                    rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), narrowRows)));
}

} // namespace

QGroupBox* infoCard(const QString& title, const InfoRows& rows, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    const QFont body = look::textFont(look::TextStyle::body);
    int row = 0;
    for (const auto& [label, value] : rows) {
        grid->addWidget(look::plainLabel(label, body, look::secondaryTextOnPaper(), box), row, 0,
                        Qt::AlignLeft | Qt::AlignTop);
        auto* shown = new ValueText(value, body, box);
        // setContent finds the field by this name, so the prefix must be the same in both places.
        shown->setObjectName(QStringLiteral("value:") + label);
        shown->setAccessibleName(label);
        grid->addWidget(shown, row, 1, Qt::AlignTop);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

FitChoosingCards::FitChoosingCards(const InfoCardContent& first, const InfoCardContent& second,
                                   QWidget* parent)
    : QWidget(parent)
    , wide_(new QWidget(this))
    , narrow_(new QWidget(this)) {
    wide_->setObjectName(QStringLiteral("wideCards"));
    narrow_->setObjectName(QStringLiteral("narrowCards"));
    auto* row = new QHBoxLayout(wide_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(infoCard(first.title, first.rows, wide_), 1, Qt::AlignTop);
    row->addWidget(infoCard(second.title, second.rows, wide_), 1, Qt::AlignTop);
    auto* column = new QVBoxLayout(narrow_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(infoCard(first.title, firstRows(first.rows), narrow_));
    column->addWidget(infoCard(second.title, firstRows(second.rows), narrow_));
    narrow_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Values wrap to the width they get and grow in height: the cards follow them.
    wide_->installEventFilter(this);
    narrow_->installEventFilter(this);
}

// The cards are placed by hand, without a layout on this widget, so a changed height inside them
// would not reach the parent's layout by itself. updateGeometry passes it on, and the event still
// goes to its receiver.
bool FitChoosingCards::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && (watched == wide_ || watched == narrow_)) {
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void FitChoosingCards::setContent(const InfoCardContent& first, const InfoCardContent& second) {
    for (const auto* content : {&first, &second}) {
        for (const auto& [label, value] : content->rows) {
            // Matches the copies in both arrangements, so the hidden one is up to date when a
            // resize brings it back. Labels must differ between the two cards, and a label without
            // a field is skipped.
            for (auto* shown : findChildren<ValueText*>(QStringLiteral("value:") + label)) {
                shown->setValue(value);
            }
        }
    }
}

// The width asked for is that of the wide arrangement even while the narrow one shows, so the
// parent can offer enough room to switch back.
QSize FitChoosingCards::sizeHint() const {
    const QWidget* shown = showsWide_ ? wide_ : narrow_;
    return {wide_->sizeHint().width(), shown->sizeHint().height()};
}

QSize FitChoosingCards::minimumSizeHint() const {
    const QWidget* shown = showsWide_ ? wide_ : narrow_;
    // The narrow arrangement sets the least width; with the wide one's, the widget could not
    // shrink far enough to switch.
    return {narrow_->minimumSizeHint().width(), shown->sizeHint().height()};
}

void FitChoosingCards::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose(event->size());
}

void FitChoosingCards::choose(QSize size) {
    const int width = size.width();
    // The wide cards stay until they would go below their minimum width: if that is 600, a width
    // of 600 shows them and 599 does not.
    const bool wide = width >= wide_->minimumSizeHint().width();
    wide_->setVisible(wide);
    narrow_->setVisible(!wide);
    QWidget* shown = wide ? wide_ : narrow_;
    shown->setGeometry(0, 0, width, size.height());
    // Both size hints depend on showsWide_, so the parent is told only when it changes and not at
    // every resize.
    if (wide != showsWide_) {
        showsWide_ = wide;
        updateGeometry();
    }
}

} // namespace qm::screens
