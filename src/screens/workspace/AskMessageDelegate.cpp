/*
 * Lays out one answer card per row, from top to bottom, with a running y that each drawn text
 * advances by its own height. The same steps serve measuring and painting: a pass without a
 * painter finds the card's bottom, then, if the canvas has a painter, the panel is painted and the
 * steps run again over it. Both passes must use the same fonts and widths, or the text would not
 * fit its panel.
 */
#include "screens/workspace/AskMessageDelegate.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QPainter>

namespace qm::screens {

namespace {

constexpr int padding = 16;
constexpr int spacing = 12;
constexpr int cardGap = 18;
constexpr int sourceSpacing = 3;

} // namespace

AskMessageDelegate::AskMessageDelegate(const AskMessageListModel& model, QObject* parent)
    : RowDelegate(parent)
    , model_(model) {}

int AskMessageDelegate::layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const AskMessage& message = model_.at(index.row());
    const QColor primary = option.palette.color(QPalette::Text);
    const QColor secondary = look::secondaryText();
    const QFont captionBold = look::textFont(look::TextStyle::caption, QFont::DemiBold);
    const QFont caption = look::textFont(look::TextStyle::caption, QFont::Normal);
    // The gap belongs to the row below it, so the first card starts flush with the top.
    const int top = canvas.top() + (index.row() > 0 ? cardGap : 0);
    const int left = canvas.left() + padding;
    const int width = std::max(40, canvas.width() - 2 * padding);

    // Measured first so the card can be painted under the text.
    const auto layOutContent = [&](const RowCanvas& on) {
        int y = top + padding;
        y += on.text(
            {qt(message.question), look::textFont(look::TextStyle::headline, QFont::DemiBold)},
            left, y, width, primary);
        y += spacing;
        // The answer has no line limit, while a source's address stops at 2 lines.
        y += on.text({qt(message.answer), look::textFont(look::TextStyle::body, QFont::Normal),
                      std::numeric_limits<int>::max(), 4},
                     left, y, width, primary);
        if (!message.sources.empty()) {
            y += spacing;
            if (QPainter* painter = on.painter()) {
                paintDivider(*painter, QRectF(left, y, width, 1));
            }
            y += 1 + spacing;
            y += on.text({QStringLiteral("Sources"), captionBold}, left, y, width, secondary);
            for (const client::AskSource& source : message.sources) {
                y += spacing;
                y += on.text({qt(sourceHeading(source)), captionBold}, left, y, width, primary);
                y += sourceSpacing;
                y += on.text({qt(sourceAddress(source)), caption, 2}, left, y, width, secondary);
            }
        }
        // This is the card's bottom edge as a y position, not its height.
        return y + padding;
    };

    const int bottom = layOutContent(RowCanvas(nullptr, canvas.rect()));
    if (QPainter* painter = canvas.painter()) {
        paintPanel(*painter, QRectF(canvas.left(), top, canvas.width(), bottom - top));
        layOutContent(canvas);
    }
    // The row's height includes the gap: for a second row at 100 the card starts at 118, and a
    // bottom of 318 gives 218 for a panel of 200.
    return bottom - canvas.top();
}

} // namespace qm::screens
