/*
 * Lays out a task row as a text column between a status symbol and a status word, using the same
 * arithmetic for measuring and painting. The status word is measured first because its width
 * narrows the column; title, optional description and facts are then stacked, and their heights
 * alone set the row height. Symbol and status word are drawn last, and only with a painter.
 */
#include "screens/workspace/TaskRowDelegate.hpp"

#include "look/Palette.hpp"
#include "look/ProjectRow.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/WorkspaceLook.hpp"
#include "state/UserText.hpp"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace qm::screens {

namespace {

constexpr int padding = 14;
constexpr int symbolWidth = 20;
constexpr int spacing = 12;
constexpr int minimumGap = 16;
constexpr int lineSpacing = 4;

} // namespace

TaskRowDelegate::TaskRowDelegate(const TaskListModel& model, QObject* parent)
    : RowDelegate(parent)
    , model_(model) {}

// The priority comes first and the date or its substitute last, so a task without a project gives
// two facts, such as "High   No date".
QString TaskRowDelegate::factsLine(const client::TaskItem& task) {
    // The facts sit in a row spaced 8 points apart; the separator stands for that gap.
    QStringList facts{qt(task.priority)};
    if (task.project) {
        facts << qt(task.project->name);
    }
    facts << (task.dueDate ? abbreviatedDate(*task.dueDate) : QStringLiteral("No date"));
    return facts.join(QStringLiteral("   "));
}

int TaskRowDelegate::layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const client::TaskItem& task = model_.at(index.row());
    const QColor secondary = look::secondaryText();
    const QColor primary = option.palette.color(QPalette::Text);

    const QFont statusFont = look::textFont(look::TextStyle::caption, QFont::DemiBold);
    const QString statusText = look::displayStatus(task.status);
    const int statusWidth = QFontMetrics(statusFont).horizontalAdvance(statusText);

    const int textLeft = canvas.left() + padding + symbolWidth + spacing;
    // With a canvas 600 wide and a status word 50 wide, the column is 450 wide and runs from 46 to
    // 496, while the word starts at 535. The floor of 40 keeps the width positive when the view is
    // narrow or the word long.
    const int textWidth = std::max(40, canvas.width() - 2 * padding - symbolWidth - 3 * spacing -
                                           minimumGap - statusWidth);

    if (QPainter* painter = canvas.painter(); painter != nullptr && index.row() > 0) {
        paintDivider(*painter, canvas.rect());
    }

    int y = canvas.top() + padding;
    y += canvas.text({qt(task.title), look::textFont(look::TextStyle::headline, QFont::DemiBold)},
                     textLeft, y, textWidth, primary);
    // The gap is added together with the description, so a missing or blank one takes no space.
    // With a title 20 high, a description 48 and facts 15, the row is 119 high; without the
    // description it is 67.
    if (task.description && !app::isBlank(*task.description)) {
        y += lineSpacing;
        y += canvas.text(
            {qt(*task.description), look::textFont(look::TextStyle::body, QFont::Normal), 3},
            textLeft, y, textWidth, secondary);
    }
    y += lineSpacing;
    y += canvas.text({factsLine(task), look::textFont(look::TextStyle::caption, QFont::Normal), 1},
                     textLeft, y, textWidth, secondary);
    // Computed outside the painter check, so that measuring and painting return the same value.
    const int height = y + padding - canvas.top();

    if (QPainter* painter = canvas.painter()) {
        const TaskStatusLook look = taskStatusLook(task.status);
        const int symbolTop = canvas.top() + padding;
        paintSymbol(*painter, QRectF(canvas.left() + padding, symbolTop, symbolWidth, 18), 16,
                    look.symbol, tintColor(look.tint));
        painter->setFont(statusFont);
        painter->setPen(secondary);
        // Uses the font that statusWidth was measured with; another font could cut the word off or
        // leave it out of line with the right padding.
        painter->drawText(QRect(canvas.rect().right() - padding - statusWidth, symbolTop,
                                statusWidth, QFontMetrics(statusFont).height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, statusText);
    }
    return height;
}

} // namespace qm::screens
