/*
 * Measures and paints a project row in one pass: layOutRow moves down from the canvas top by the
 * heights its text calls return, and draws the backdrop and dot only when the canvas has a
 * painter. Records are read by row from a model held by reference, so that model must stay alive
 * as long as rows are laid out. Selection changes the colours and adds a backdrop, but leaves the
 * height alone.
 */
#include "screens/workspace/ProjectRowDelegate.hpp"

#include "look/Palette.hpp"
#include "look/StatusDot.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QPainter>
#include <QPainterPath>

namespace qm::screens {

namespace {

constexpr int verticalPadding = 5;
constexpr int horizontalPadding = 10;
constexpr int dotSize = 8;
constexpr int spacing = 8;

} // namespace

ProjectRowDelegate::ProjectRowDelegate(const ProjectListModel& model, QObject* parent)
    : RowDelegate(parent)
    , model_(model) {}

QString ProjectRowDelegate::secondLine(const client::Project& project) {
    if (project.nextAction) {
        return qt(*project.nextAction);
    }
    return orFallback(project.objective, QStringLiteral("No next action"));
}

int ProjectRowDelegate::layOutRow(const RowCanvas& canvas, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const client::Project& project = model_.at(index.row());
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor primary = selected ? option.palette.color(QPalette::HighlightedText)
                                    : option.palette.color(QPalette::Text);
    const QColor secondary = selected ? primary : look::secondaryText();

    const QFont nameFont = look::textFont(look::TextStyle::headline, QFont::DemiBold);
    const int left = canvas.left() + 2 * horizontalPadding;
    // A canvas 280 wide leaves 240 for the second line and 224 for the name, which also gives up
    // 16 to the dot and its gap. The floor of 40 keeps both widths positive in a very narrow view.
    const int width = std::max(40, canvas.width() - 4 * horizontalPadding);

    // Painted before the text and the dot, which would otherwise be covered by the fill.
    if (QPainter* painter = canvas.painter(); painter != nullptr && selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(canvas.rect())
                                .adjusted(horizontalPadding / 2.0, 1, -horizontalPadding / 2.0, -1),
                            6, 6);
        painter->fillPath(path, option.palette.color(QPalette::Highlight));
    }

    int y = canvas.top() + verticalPadding;
    const int nameLeft = left + dotSize + spacing;
    const int nameHeight = canvas.text({qt(project.name), nameFont, 1}, nameLeft, y,
                                       width - dotSize - spacing, primary);
    // The dot waits for the name's height so it can be centred on it: a name 20 high puts the
    // 8-pixel dot 6 below y.
    if (QPainter* painter = canvas.painter()) {
        painter->setRenderHint(QPainter::Antialiasing);
        // On the selected row's accent the dot keeps a white ring, so its colour still shows.
        painter->setPen(selected ? QPen(Qt::white, 1.5) : QPen(Qt::NoPen));
        painter->setBrush(look::statusColor(project.health));
        painter->drawEllipse(QRectF(left, y + (nameHeight - dotSize) / 2.0, dotSize, dotSize));
    }
    y += nameHeight + 4;
    y += canvas.text(
        {secondLine(project), look::textFont(look::TextStyle::caption, QFont::Normal), 2}, left, y,
        width, secondary);
    // y is a canvas coordinate, so the top is subtracted to return a height.
    return y + verticalPadding - canvas.top();
}

} // namespace qm::screens
