/*
 * Supplies the model and the delegate for the list of vault items, whose rows are painted
 * completely, buttons included. The model holds the items and the set of revealed ids, and both
 * are replaced together by a reset. The delegate keeps no geometry: painting, size hints, clicks
 * and the control list for Tab and accessibility each run layoutRow on the item, its revealed
 * state and the row's rectangle. A change to the layout therefore belongs in that one function, or
 * the drawn buttons and the clickable ones would drift apart. A click is not acted on here but
 * signalled with row and action.
 */
#include "vault/ui/VaultItemList.hpp"

#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "platform/text/Unicode.hpp"
#include "vault/ui/RowColours.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qm::vault {

namespace {

constexpr int padding = 12;
constexpr int spacing = 8;

bool isBlank(const std::string& text) {
    return text::trimmed(text).empty();
}

// Used for measuring and painting alike; a different font in either place would make a revealed
// secret wrap differently from the space laid out for it.
QFont monospaceBody() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(look::textFont(look::TextStyle::body).pixelSize());
    return font;
}

std::string_view kindSymbol(VaultItemKind kind) {
    switch (kind) {
    case VaultItemKind::login:
        return "person.badge.key";
    case VaultItemKind::apiKey:
        return "key.horizontal";
    case VaultItemKind::secureNote:
        return "lock.doc";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "lock.doc";
}

QString kindText(VaultItemKind kind) {
    return QString::fromUtf8(json::rawValue(kind));
}

// Where every part of a row goes, for painting and for hit-testing alike.
struct ItemRowLayout {
    QRect card;
    QRect icon;
    QRect title;
    QRect kind;
    QRect details;
    QRect secret;
    QRect notes;
    std::vector<RowButton> buttons;
    int height = 0;
};

// Works downwards with y as the top of the next part. Only the position and width of rect matter,
// since the height is a result; sizeHint relies on this by passing a height of 0. Parts that don't
// apply keep a null rectangle, which paint() tests before drawing them.
ItemRowLayout layoutRow(const VaultItem& item, bool revealed, const QRect& rect,
                        const QWidget* widget) {
    ItemRowLayout layout;
    const QFontMetrics headline(look::textFont(look::TextStyle::headline));
    const QFontMetrics caption(look::textFont(look::TextStyle::caption));
    const QFontMetrics captionBold(look::textFont(look::TextStyle::caption, QFont::DemiBold));
    const QFontMetrics mono(monospaceBody());
    const int left = rect.left() + padding;
    const int right = rect.right() - padding;
    int y = rect.top() + padding;

    const int kindWidth = captionBold.horizontalAdvance(kindText(item.kind));
    layout.icon = QRect(left, y + (headline.height() - 16) / 2, 16, 16);
    layout.kind = QRect(right - kindWidth, y, kindWidth, headline.height());
    // The title starts 22 in, past the icon and a gap of 6, and ends 8 before the kind. With left
    // at 12 and the kind at 300, it runs from 34 with a width of 300 - 8 - 34 = 258. A row too
    // narrow for that gives 0, not a negative width.
    layout.title =
        QRect(left + 22, y, std::max(0, layout.kind.left() - 8 - (left + 22)), headline.height());
    y += headline.height() + spacing;

    if (!isBlank(item.username) || !isBlank(item.url)) {
        layout.details = QRect(left, y, right - left, caption.height());
        y += caption.height() + spacing;
    }

    layout.buttons = {
        pushButton(VaultItemDelegate::toggleReveal, revealed ? "Hide" : "Reveal",
                   look::symbolIcon(revealed ? "eye.slash" : "eye")),
        pushButton(VaultItemDelegate::copy, "Copy", look::symbolIcon("doc.on.doc")),
        pushButton(VaultItemDelegate::remove, "Delete", look::symbolIcon("trash", look::quillRed()),
                   true, true),
    };
    const int buttonHeight = buttonSize(widget, layout.buttons.front()).height();
    const int secretLines = revealed ? 2 : 1;
    const int secretHeight = std::max(buttonHeight, mono.lineSpacing() * secretLines);
    const int buttonsLeft = layoutButtons(widget, layout.buttons, right, y + secretHeight / 2);
    // The secret gets what the buttons leave over, less a gap of 8, and never less than 0.
    layout.secret = QRect(left, y, std::max(0, buttonsLeft - 8 - left), secretHeight);
    if (revealed) {
        // At most two lines, only as tall as the text needs.
        const QRect needed = mono.boundingRect(layout.secret, Qt::TextWrapAnywhere,
                                               QString::fromStdString(item.secret));
        // With a line spacing of 18, a secret that needs 54 gets 36. The button height is the
        // lower limit, so a short secret doesn't make the line lower than its buttons.
        const int textHeight = std::min(needed.height(), mono.lineSpacing() * 2);
        layout.secret.setHeight(std::max(textHeight, buttonHeight));
    }
    y += layout.secret.height();
    if (revealed) {
        // Before the buttons, in reading order.
        RowButton text;
        // Added only after layoutButtons has run, which would otherwise treat the text as a button
        // and overwrite its rectangle. A masked secret has no such control, so its text doesn't
        // reach the control list.
        text.id = VaultItemDelegate::secret;
        text.text = "Secret";
        text.kind = RowButton::Kind::text;
        text.rect = layout.secret;
        text.description = QString::fromStdString(item.secret);
        layout.buttons.insert(layout.buttons.begin(), text);
    }

    if (!isBlank(item.notes)) {
        y += spacing;
        // The height of 10000 is just ample room for measuring. Notes are then cut to three lines:
        // ten lines at a spacing of 15 take 45, not 150.
        const QRect needed =
            caption.boundingRect(QRect(left, y, right - left, 10000), Qt::TextWordWrap,
                                 QString::fromStdString(item.notes));
        layout.notes =
            QRect(left, y, right - left, std::min(needed.height(), caption.lineSpacing() * 3));
        y += layout.notes.height();
    }
    y += padding;
    layout.height = y - rect.top();
    layout.card = QRect(rect.left(), rect.top(), rect.width(), layout.height);
    return layout;
}

} // namespace

void VaultItemListModel::setItems(std::vector<VaultItem> items, std::set<Uuid> revealed) {
    // Items and revealed ids change within one reset, so a view never pairs new items with the old
    // set.
    beginResetModel();
    items_ = std::move(items);
    revealed_ = std::move(revealed);
    endResetModel();
}

std::optional<int> VaultItemListModel::rowOf(const Uuid& id) const {
    // A linear search; an id that is no longer in the list gives no row.
    for (std::size_t index = 0; index < items_.size(); ++index) {
        if (items_[index].id == id) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

int VaultItemListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is an item, and items have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant VaultItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == FittedListView::rowKeyRole) {
        // The item's id serves as the row key, because it stays the same when the row number
        // changes.
        return QString::fromStdString(item(index.row()).id.string());
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return QString::fromStdString(item(index.row()).title);
    }
    return {};
}

QString maskedSecret(const std::string& secret) {
    // Limits the dots to between 8 and 24, so a very short or long secret doesn't give its length
    // away: 3 characters show 8 dots, 12 show 12 and 100 show 24. An empty secret shows 8 as well.
    const auto count = std::clamp<std::size_t>(text::graphemeCount(secret), 8, 24);
    return QString(static_cast<qsizetype>(count), QChar(0x2022));
}

VaultItemDelegate::VaultItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

void VaultItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The delegate needs the item itself, not just its roles, so with another model, such as a
    // proxy, nothing is drawn.
    const auto* model = qobject_cast<const VaultItemListModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const VaultItem& item = model->item(index.row());
    const bool revealed = model->isRevealed(index.row());
    const auto layout = layoutRow(item, revealed, option.rect, option.widget);
    const auto* view = qobject_cast<const FittedListView*>(option.widget);
    // No focused control, or a widget of another type, gives -1, which matches no control.
    const int focused = view != nullptr ? view->focusedControl(index.row()).value_or(-1) : -1;
    const auto colours = rowColours(option.palette, option.state.testFlag(QStyle::State_Selected));

    painter->save();
    paintCard(*painter, layout.card, 12, colours.background);
    look::symbolIcon(kindSymbol(item.kind)).paint(painter, layout.icon);

    painter->setPen(colours.primary);
    painter->setFont(look::textFont(look::TextStyle::headline));
    // The elided text is measured with the painter's current font, so the font must be set first.
    painter->drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(QString::fromStdString(item.title),
                                                        Qt::ElideRight, layout.title.width()));
    painter->setPen(colours.secondary);
    painter->setFont(look::textFont(look::TextStyle::caption, QFont::DemiBold));
    painter->drawText(layout.kind, Qt::AlignRight | Qt::AlignVCenter, kindText(item.kind));

    painter->setFont(look::textFont(look::TextStyle::caption));
    if (!layout.details.isNull()) {
        // Uses the same blank tests as layoutRow, so there is at least one part whenever the
        // details have a rectangle.
        QStringList parts;
        if (!isBlank(item.username)) {
            parts << QString::fromStdString(item.username);
        }
        if (!isBlank(item.url)) {
            parts << QString::fromStdString(item.url);
        }
        painter->drawText(layout.details, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(parts.join("   "), Qt::ElideRight,
                                                            layout.details.width()));
    }
    if (!layout.notes.isNull()) {
        painter->drawText(layout.notes, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          QString::fromStdString(item.notes));
    }

    painter->setPen(colours.primary);
    painter->setFont(monospaceBody());
    if (revealed) {
        if (focused == VaultItemDelegate::secret) {
            // Focused, the secret is selected as a whole: Ctrl+C copies it.
            const auto selected = rowColours(option.palette, true);
            // The highlight covers the text rather than the whole field, with 2 points extra on
            // each side, and is limited to the secret's height and width before that.
            const QRect text = painter->fontMetrics().boundingRect(
                layout.secret, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere,
                QString::fromStdString(item.secret));
            painter->fillRect(text.intersected(layout.secret).adjusted(-2, 0, 2, 0),
                              selected.background);
            painter->setPen(selected.primary);
        }
        painter->drawText(layout.secret, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere,
                          QString::fromStdString(item.secret));
    } else {
        // While masked, just the dots are handed to the painter, not the secret.
        painter->drawText(layout.secret, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          maskedSecret(item.secret));
    }
    // The style draws labels with the painter's font, which is still the fixed-width one here. The
    // widget's font is the one buttonSize measured with.
    painter->setFont(option.widget != nullptr ? option.widget->font() : option.font);
    paintButtons(*painter, option.widget, layout.buttons, focused);
    painter->restore();
}

std::vector<RowButton> VaultItemDelegate::rowControls(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const {
    const auto* model = qobject_cast<const VaultItemListModel*>(index.model());
    if (model == nullptr) {
        return {};
    }
    // Rectangles are in the same coordinates as option.rect. The order of the vector is the order
    // of the controls: a revealed secret first, then Reveal or Hide, Copy and Delete.
    return layoutRow(model->item(index.row()), model->isRevealed(index.row()), option.rect,
                     option.widget)
        .buttons;
}

QSize VaultItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = qobject_cast<const VaultItemListModel*>(index.model());
    if (model == nullptr) {
        return {};
    }
    // The height depends on the width, because notes and a revealed secret wrap. The row's own
    // width is preferred, then the widget's, and 600 is the last resort.
    const int width = option.rect.width() > 0    ? option.rect.width()
                      : option.widget != nullptr ? option.widget->width()
                                                 : 600;
    const auto layout = layoutRow(model->item(index.row()), model->isRevealed(index.row()),
                                  QRect(0, 0, width, 0), option.widget);
    return {width, layout.height};
}

bool VaultItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* items = qobject_cast<const VaultItemListModel*>(model);
    if (items == nullptr || event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto layout = layoutRow(items->item(index.row()), items->isRevealed(index.row()),
                                  option.rect, option.widget);
    // Lays the row out again for the current revealed state, so the hit test matches what paint()
    // draws. A release beside the buttons or on the secret's text is reported as unhandled.
    const int action = buttonAt(layout.buttons, mouse->position().toPoint());
    if (action < 0) {
        return false;
    }
    emit actionRequested(index.row(), action);
    return true;
}

} // namespace qm::vault
