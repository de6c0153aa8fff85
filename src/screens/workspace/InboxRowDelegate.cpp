#include "screens/workspace/InboxRowDelegate.hpp"

#include "look/Palette.hpp"
#include "look/ProjectRow.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QFontMetrics>
#include <QPainter>

namespace qm::screens {

namespace {

constexpr int padding = 10;
constexpr int rowGap = 12;
constexpr int statusGap = 8;

} // namespace

InboxRowDelegate::InboxRowDelegate(const InboxListModel& model, QObject* parent)
    : RowDelegate(parent)
    , model_(model) {}

int InboxRowDelegate::layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const client::InboxEntry& entry = model_.at(index.row());
    const QColor secondary = look::secondaryText();
    const QFont caption = look::textFont(look::TextStyle::caption, QFont::Normal);
    const QString status = look::displayStatus(entry.processingStatus);
    const int statusWidth = QFontMetrics(caption).horizontalAdvance(status);
    const int left = canvas.left() + padding;
    // The floor of 40 keeps the text width positive when the canvas is narrower than its padding.
    const int width = std::max(40, canvas.width() - 2 * padding);
    // The gap belongs to the top of each row but the first, so the first card starts flush with
    // the list.
    const int top = canvas.top() + (index.row() > 0 ? rowGap : 0);

    const TextBlock title{orFallback(entry.title, QStringLiteral("Untitled capture")),
                          look::textFont(look::TextStyle::subheadline, QFont::DemiBold), 2};
    const TextBlock content{qt(entry.rawContent), caption, 3};
    // The status takes its full width first and the title wraps in what remains: 300 wide with a
    // status of 60 leaves 300 - 60 - 8 = 232.
    const int titleWidth = std::max(40, width - statusWidth - statusGap);
    const int titleHeight = title.height(titleWidth);
    // With a title 18 high and content 40 high this gives 10 + 18 + 5 + 40 + 10 = 83; a later row
    // then returns 95, its gap included.
    const int height = padding + titleHeight + 5 + content.height(width) + padding;

    if (QPainter* painter = canvas.painter()) {
        // The card goes first because the texts are painted over it.
        paintCard(*painter, QRectF(canvas.left(), top, canvas.width(), height), 10, Qt::white,
                  false);
        title.draw(*painter, left, top + padding, titleWidth, option.palette.color(QPalette::Text));
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(QRect(left + width - statusWidth, top + padding, statusWidth,
                                QFontMetrics(caption).height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, status);
        content.draw(*painter, left, top + padding + titleHeight + 5, width, secondary);
    }
    return top - canvas.top() + height;
}

} // namespace qm::screens
