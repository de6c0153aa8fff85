#include "vault/ui/AccessRequestList.hpp"

#include "look/DateText.hpp"
#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "platform/text/Unicode.hpp"
#include "vault/ui/RequestText.hpp"
#include "vault/ui/RowColours.hpp"
#include "vault/ui/RowPainting.hpp"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace qm::vault {

namespace {

constexpr int padding = 10;
constexpr int columnSpacing = 12;
constexpr int lineSpacing = 4;
constexpr int pickerMaxWidth = 320;

QString statusText(VaultAccessRequestStatus status) {
    return QString::fromUtf8(json::rawValue(status));
}

QString reasonText(const VaultAccessRequest& request) {
    // A reason made only of whitespace counts as missing; any other reason is shown untrimmed.
    return text::trimmed(request.reason).empty()
               ? QStringLiteral("No reason provided.")
               : visibleText(QString::fromStdString(request.reason));
}

QString requesterLine(const VaultAccessRequest& request) {
    return visibleText(QString::fromStdString(request.requester)) + QString::fromUtf8(" \u00B7 ") +
           requestDateText(request.createdAt);
}

QString fillHint(const std::optional<QString>& target) {
    return target ? "Fill target: " + *target
                  : QStringLiteral("Click the target field before approving.");
}

// Geometry of one row, in the coordinates of the rectangle given to layoutRow. Parts that do not
// apply stay null: a decided request has no emptyHint, picker, fillHint or buttons, and a pending
// one has either the emptyHint or the picker with its fillHint. paint() tests isNull() before
// drawing these.
struct RequestRowLayout {
    QRect card;
    QRect icon;
    QRect title;
    QRect reason;
    QRect requester;
    QRect emptyHint;
    QRect picker;
    QRect fillHint;
    QRect status;
    std::vector<RowButton> buttons;
    int height = 0;
};

QStyleOptionComboBox pickerOption(const QWidget* widget, const QRect& rect, const QString& text) {
    QStyleOptionComboBox option;
    if (widget != nullptr) {
        option.initFrom(widget);
    }
    option.rect = rect;
    option.currentText = text;
    option.editable = false;
    option.state |= QStyle::State_Enabled;
    // The view's focus is not the picker's: only the focused control draws it.
    option.state &= ~QStyle::State_HasFocus;
    return option;
}

QStyle* styleOf(const QWidget* widget) {
    return widget != nullptr ? widget->style() : QApplication::style();
}

RequestRowLayout layoutRow(const AccessRequestListModel& model, int row, const QRect& rect,
                           const QWidget* widget) {
    const auto& request = model.request(row);
    const bool pending = request.status == VaultAccessRequestStatus::pending;
    const auto selected = model.selectedItem(row);
    RequestRowLayout layout;
    const QFontMetrics subheadline(look::textFont(look::TextStyle::subheadline, QFont::DemiBold));
    const QFontMetrics caption(look::textFont(look::TextStyle::caption));
    const QFontMetrics captionBold(look::textFont(look::TextStyle::caption, QFont::DemiBold));
    const int left = rect.left() + padding;
    const int right = rect.right() - padding;
    const int top = rect.top() + padding;

    layout.icon = QRect(left, top, 20, 20);
    int statusRight = right;
    int controlsHeight = captionBold.height();
    if (pending) {
        layout.buttons = {
            pushButton(AccessRequestDelegate::approveFill, "Approve + Fill",
                       look::symbolIcon("rectangle.and.pencil.and.ellipsis"), selected.has_value()),
            pushButton(AccessRequestDelegate::approveCopy, "Copy", look::symbolIcon("doc.on.doc"),
                       selected.has_value()),
            pushButton(AccessRequestDelegate::deny, "Deny",
                       look::symbolIcon("xmark", look::quillRed()), true, true),
        };
        const int buttonHeight = buttonSize(widget, layout.buttons.front()).height();
        controlsHeight = std::max(controlsHeight, buttonHeight);
        statusRight = layoutButtons(widget, layout.buttons, right, top + buttonHeight / 2) - 8;
    }
    const int statusWidth = captionBold.horizontalAdvance(statusText(request.status));
    layout.status = QRect(statusRight - statusWidth, top, statusWidth, controlsHeight);

    const int x = left + 20 + columnSpacing;
    const int width = std::max(40, layout.status.left() - columnSpacing - x);
    const auto wrapped = [&](const QFontMetrics& metrics, const QString& text, int y) {
        const QRect needed =
            metrics.boundingRect(QRect(x, y, width, 100000), Qt::TextWrapAnywhere, text);
        return QRect(x, y, width, std::max(metrics.height(), needed.height()));
    };
    int y = top;
    layout.title = wrapped(subheadline, visibleText(QString::fromStdString(request.itemTitle)), y);
    y = layout.title.bottom() + 1 + lineSpacing;
    layout.reason = wrapped(caption, reasonText(request), y);
    y = layout.reason.bottom() + 1 + lineSpacing;
    layout.requester = wrapped(caption, requesterLine(request), y);
    y = layout.requester.bottom() + 1;
    if (pending) {
        y += lineSpacing;
        if (model.items().empty()) {
            layout.emptyHint = wrapped(
                caption, QStringLiteral("Add a vault item first, then approve this request."), y);
            y = layout.emptyHint.bottom() + 1;
        } else {
            const auto option = pickerOption(widget, {}, {});
            const QSize size = styleOf(widget)->sizeFromContents(
                QStyle::CT_ComboBox, &option,
                QSize(pickerMaxWidth,
                      QFontMetrics(widget != nullptr ? widget->font() : QApplication::font())
                          .height()),
                widget);
            layout.picker = QRect(x, y, std::min(pickerMaxWidth, width), size.height());
            // First in Tab order: the item is chosen before it is approved.
            RowButton picker;
            picker.id = AccessRequestDelegate::picker;
            picker.text = "Vault item";
            picker.kind = RowButton::Kind::picker;
            picker.rect = layout.picker;
            picker.description = selected ? QString::fromStdString(selected->title)
                                          : QStringLiteral("Choose vault item");
            layout.buttons.insert(layout.buttons.begin(), picker);
            y = layout.picker.bottom() + 1 + lineSpacing;
            layout.fillHint = wrapped(caption, fillHint(model.targetAppName()), y);
            y = layout.fillHint.bottom() + 1;
        }
    }
    const int bottom = std::max(y, std::max(layout.status.bottom() + 1, layout.icon.bottom() + 1));
    layout.height = bottom + padding - rect.top();
    layout.card = QRect(rect.left(), rect.top(), rect.width(), layout.height);
    return layout;
}

} // namespace

QString requestDateText(time::LocalDate date) {
    return look::abbreviatedDateTime(look::localDateTime(date));
}

// Choices are stored by request id and are not dropped with the rows, so a request that moves in
// the list, or leaves it and returns, keeps its choice.
void AccessRequestListModel::setRequests(std::vector<VaultAccessRequest> requests) {
    beginResetModel();
    requests_ = std::move(requests);
    for (const auto& request : requests_) {
        // Known ids are skipped, so a refresh neither repeats the match nor replaces what the user
        // picked.
        if (!choices_.contains(request.id)) {
            const auto proposal = bestMatch(request, items_);
            choices_.emplace(request.id,
                             proposal ? std::optional<Uuid>(proposal->id) : std::nullopt);
        }
    }
    endResetModel();
}

// The stored choices are left alone; selectedItem looks their ids up in the new items when asked.
void AccessRequestListModel::setItems(std::vector<VaultItem> items) {
    items_ = std::move(items);
    refreshAll();
}

void AccessRequestListModel::setTargetAppName(std::optional<QString> name) {
    targetAppName_ = std::move(name);
    refreshAll();
}

// Stored under the request's id, not its row. A dataChanged for the one row is enough, without a
// reset, because the picker's height does not depend on the chosen title. A row out of range
// throws in request().
void AccessRequestListModel::choose(int row, std::optional<Uuid> item) {
    choices_[request(row).id] = item;
    emit dataChanged(index(row), index(row));
}

// The stored id is looked up in the current items each time, so an item removed since is not
// returned. The fallback also lets a request that arrived before the items gain a proposal once
// they are set.
std::optional<VaultItem> AccessRequestListModel::selectedItem(int row) const {
    const auto& wanted = request(row);
    const auto choice = choices_.find(wanted.id);
    if (choice != choices_.end() && choice->second) {
        const auto found = std::find_if(items_.begin(), items_.end(), [&](const VaultItem& item) {
            return item.id == *choice->second;
        });
        if (found != items_.end()) {
            return *found;
        }
    }
    return bestMatch(wanted, items_);
}

int AccessRequestListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(requests_.size());
}

QVariant AccessRequestListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == FittedListView::rowKeyRole) {
        return QString::fromStdString(request(index.row()).id.string());
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return visibleText(QString::fromStdString(request(index.row()).itemTitle));
    }
    return {};
}

void AccessRequestListModel::refreshAll() {
    // Heights may change (the picker comes and goes with the items): a reset relays the rows.
    beginResetModel();
    endResetModel();
}

AccessRequestDelegate::AccessRequestDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

void AccessRequestDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* model = qobject_cast<const AccessRequestListModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const auto& request = model->request(index.row());
    const bool pending = request.status == VaultAccessRequestStatus::pending;
    const auto layout = layoutRow(*model, index.row(), option.rect, option.widget);
    const auto* view = qobject_cast<const FittedListView*>(option.widget);
    const int focused = view != nullptr ? view->focusedControl(index.row()).value_or(-1) : -1;
    const auto colours = rowColours(option.palette, option.state.testFlag(QStyle::State_Selected));

    painter->save();
    paintCard(*painter, layout.card, 10, colours.background);
    look::symbolIcon(pending ? "hand.raised" : "checkmark.shield",
                     pending ? look::quillAmber() : colours.secondary)
        .paint(painter, layout.icon);

    // Everything the requester wrote is drawn as plain text, its disguising characters shown.
    painter->setPen(colours.primary);
    painter->setFont(look::textFont(look::TextStyle::subheadline, QFont::DemiBold));
    painter->drawText(layout.title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                      visibleText(QString::fromStdString(request.itemTitle)));
    painter->setPen(colours.secondary);
    painter->setFont(look::textFont(look::TextStyle::caption));
    painter->drawText(layout.reason, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                      reasonText(request));
    painter->drawText(layout.requester, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                      requesterLine(request));
    if (!layout.emptyHint.isNull()) {
        painter->drawText(layout.emptyHint, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          QStringLiteral("Add a vault item first, then approve this request."));
    }
    if (!layout.fillHint.isNull()) {
        painter->drawText(layout.fillHint, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                          fillHint(model->targetAppName()));
    }
    painter->setFont(look::textFont(look::TextStyle::caption, QFont::DemiBold));
    painter->drawText(layout.status, Qt::AlignRight | Qt::AlignVCenter, statusText(request.status));

    painter->setFont(option.widget != nullptr ? option.widget->font() : option.font);
    if (!layout.picker.isNull()) {
        const auto selected = model->selectedItem(index.row());
        const QString text = selected ? QString::fromStdString(selected->title)
                                      : QStringLiteral("Choose vault item");
        auto combo = pickerOption(option.widget, layout.picker, text);
        if (focused == AccessRequestDelegate::picker) {
            combo.state |= QStyle::State_HasFocus;
        }
        QStyle* style = styleOf(option.widget);
        style->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, option.widget);
        combo.currentText = painter->fontMetrics().elidedText(
            text, Qt::ElideRight,
            style
                ->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField,
                                 option.widget)
                .width());
        style->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, option.widget);
        if (focused == AccessRequestDelegate::picker) {
            paintFocusRing(*painter, option.widget, layout.picker);
        }
    }
    paintButtons(*painter, option.widget, layout.buttons, focused);
    painter->restore();
}

std::vector<RowButton> AccessRequestDelegate::rowControls(const QStyleOptionViewItem& option,
                                                          const QModelIndex& index) const {
    const auto* model = qobject_cast<const AccessRequestListModel*>(index.model());
    if (model == nullptr) {
        return {};
    }
    return layoutRow(*model, index.row(), option.rect, option.widget).buttons;
}

QSize AccessRequestDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* model = qobject_cast<const AccessRequestListModel*>(index.model());
    if (model == nullptr) {
        return {};
    }
    // The width decides how the texts wrap and with that the height. An option rectangle without a
    // width falls back to the widget's width, and to 700 when there is no widget.
    const int width = option.rect.width() > 0    ? option.rect.width()
                      : option.widget != nullptr ? option.widget->width()
                                                 : 700;
    return {width, layoutRow(*model, index.row(), QRect(0, 0, width, 0), option.widget).height};
}

bool AccessRequestDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    const auto* requests = qobject_cast<const AccessRequestListModel*>(model);
    if (requests == nullptr || event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    // The mouse position and option.rect are both in viewport coordinates, so the point can be
    // tested against the layout without mapping.
    const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
    const auto layout = layoutRow(*requests, index.row(), option.rect, option.widget);
    // For a row without a picker this rectangle is null and contains no point, so the click goes
    // on to the button test.
    if (layout.picker.contains(point)) {
        emit pickerRequested(index.row(), layout.picker);
        return true;
    }
    const int action = buttonAt(layout.buttons, point);
    if (action < 0) {
        return false;
    }
    emit actionRequested(index.row(), action);
    return true;
}

} // namespace qm::vault
