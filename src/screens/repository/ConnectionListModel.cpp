/*
 * Keeps the sidebar's connections in one vector and draws each as two lines of text. The model
 * answers per role from that vector, and the delegate reaches the texts only through those roles,
 * never through the connection itself. Painting and size calculation are separate calls that must
 * agree: both build on the same two fonts, padding and line spacing, so a change to the layout in
 * one has to be made in the other.
 */
#include "screens/repository/ConnectionListModel.hpp"

#include "look/Legibility.hpp"
#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "screens/repository/RepositoryDisplay.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace qm::screens {

namespace {

// Row height is both font heights plus lineSpacing plus padding twice. With fonts 16 and 13 high
// that is 16 + 3 + 13 + 12 = 44, and paint's inset area is then exactly the 32 the two lines need.
constexpr int padding = 6;
constexpr int lineSpacing = 3;

QFont titleFont() {
    return look::textFont(look::TextStyle::body, QFont::Medium);
}

QFont subtitleFont() {
    return look::textFont(look::TextStyle::caption);
}

} // namespace

// Replaces all rows at once. A model reset makes attached views drop their selection and current
// index, so a caller that wants to keep a row selected must remember its id and look it up again
// with rowOf.
void ConnectionListModel::setConnections(
    std::vector<index::LocalRepositoryConnection> connections) {
    beginResetModel();
    connections_ = std::move(connections);
    endResetModel();
}

int ConnectionListModel::rowOf(const std::string& id) const {
    for (std::size_t row = 0; row < connections_.size(); ++row) {
        if (connections_[row].id == id) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

// A valid parent is itself a row, and rows of a flat list have no children.
int ConnectionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(connections_.size());
}

// Roles not handled here give an empty QVariant, which leaves fonts, icons and colours to the
// view's defaults.
QVariant ConnectionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& connection = connections_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(connection.localDisplayName);
    case subtitleRole:
        return projectText(connection) + QStringLiteral(" · ") +
               statusText(connection.indexingStatus);
    case idRole:
        return QString::fromStdString(connection.id);
    default:
        return {};
    }
}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption has filled in the display text; left there, the style would draw the name a
    // second time under the lines painted below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // The left inset is 10 and the right one 6, so a row 200 wide leaves 184 for text before it is
    // elided.
    const QRect area = option.rect.adjusted(padding + 4, padding, -padding, -padding);
    const QFont title = titleFont();
    const QFont subtitle = subtitleFont();
    const int titleHeight = QFontMetrics(title).height();
    // A selected row is drawn in the highlighted-text colour; both lines read at 4.5:1.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor primary =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary
                                      : look::legibleAgainst(look::secondaryText(),
                                                             option.palette.color(QPalette::Base));
    // The view uses one painter for many rows, so the font and pen set here must not carry over to
    // the next.
    painter->save();
    painter->setFont(title);
    painter->setPen(primary);
    // drawText with a rectangle and flags draws the text as it stands: no markup.
    const QString name = QFontMetrics(title).elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, area.width());
    painter->drawText(QRect(area.left(), area.top(), area.width(), titleHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter->setFont(subtitle);
    painter->setPen(secondary);
    const QString second = QFontMetrics(subtitle).elidedText(
        index.data(ConnectionListModel::subtitleRole).toString(), Qt::ElideRight, area.width());
    painter->drawText(QRect(area.left(), area.top() + titleHeight + lineSpacing, area.width(),
                            QFontMetrics(subtitle).height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, second);
    painter->restore();
}

// The index is ignored: the height depends on the fonts alone, so all rows are equally tall.
QSize TwoLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int height = QFontMetrics(titleFont()).height() + lineSpacing +
                       QFontMetrics(subtitleFont()).height() + 2 * padding;
    return {option.rect.width(), height};
}

} // namespace qm::screens
