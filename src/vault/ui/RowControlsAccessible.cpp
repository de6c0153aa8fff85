/*
 * Presents the controls that a list view paints, which are no widgets, to accessibility clients.
 * Qt calls the installed factory with a class name and object and gets a list interface for a
 * view. That interface asks the view for its current controls at each query, makes a child
 * interface on first request and keeps just its cache id, under row key and control id. A child
 * stores no row number or geometry: it looks both up through the view whenever it describes or
 * activates its control, so it follows a moved row and turns invalid once the control is gone. A
 * reset of the rows prunes such children.
 */
#include "vault/ui/RowControlsAccessible.hpp"

#include "vault/ui/FittedListView.hpp"

#include <QPointer>

#include <optional>
#include <utility>

namespace qm::vault {

namespace {

// Qt tries the name of the object's own class and then those of its base classes, so a subclass of
// the view is matched here too. Null leaves the object to other factories.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("qm::vault::FittedListView")) {
        if (auto* view = qobject_cast<FittedListView*>(object)) {
            return new RowControlsAccessible(view);
        }
    }
    return nullptr;
}

// The controls of every row, flattened in Tab order.
std::vector<std::pair<int, RowButton>> allControls(const FittedListView& view) {
    // A child index is a position in this list, so it shifts as soon as an earlier row gains or
    // loses a control. That is why nothing here stores an index.
    std::vector<std::pair<int, RowButton>> all;
    for (int row = 0; row < view.rowCount(); ++row) {
        for (auto& button : view.controlsOf(row)) {
            all.emplace_back(row, std::move(button));
        }
    }
    return all;
}

class RowControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowControlAccessible(FittedListView* view, QString rowKey, int control)
        : view_(view)
        , rowKey_(std::move(rowKey))
        , control_(control) {}

    // Checked against the view's current rows, so a child can turn invalid without being told;
    // dropStaleChildren relies on this.
    bool isValid() const override { return current().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text which) const override {
        const auto button = current();
        if (!button) {
            return {};
        }
        if (which == QAccessible::Name) {
            const QString rowName = view_->rowName(row().value_or(-1));
            // A row without a name yields the bare button text, with no dangling comma.
            return rowName.isEmpty() ? button->text : button->text + ", " + rowName;
        }
        if (which == QAccessible::Description || which == QAccessible::Value) {
            return button->description;
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const auto button = current();
        if (!button) {
            return {};
        }
        // The layout works in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return {view_->viewport()->mapToGlobal(button->rect.topLeft()), button->rect.size()};
    }

    QAccessible::Role role() const override {
        const auto button = current();
        // A control that is gone still answers as a button, because some role must be returned;
        // state() is what reports it as invalid.
        if (!button || button->kind == RowButton::Kind::pushButton) {
            return QAccessible::Button;
        }
        return button->kind == RowButton::Kind::picker ? QAccessible::ComboBox
                                                       : QAccessible::StaticText;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const auto button = current();
        if (!button) {
            state.invalid = true;
            return state;
        }
        state.focusable = button->enabled;
        state.disabled = !button->enabled;
        // A row without focus gives an empty optional, which never equals an id, so no sentinel is
        // needed here.
        state.focused = view_->focusedControl(row().value_or(-1)) == control_;
        state.selectable = button->kind == RowButton::Kind::text;
        // Focusing a text control selects it as a whole, so the two states coincide for text;
        // buttons and pickers are never reported as selected.
        state.selected = state.selectable && state.focused;
        state.hasPopup = button->kind == RowButton::Kind::picker;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        const auto button = current();
        if (!button || !button->enabled || button->kind == RowButton::Kind::text) {
            return {};
        }
        return {button->kind == RowButton::Kind::picker ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        // A listed name implies that current() found the control, and therefore that row() has a
        // value to dereference. Disabled controls and texts list no action and are ignored.
        if (actionNames().contains(name)) {
            view_->activateControl(*row(), control_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<int> row() const {
        return view_ != nullptr ? view_->rowOfKey(rowKey_) : std::nullopt;
    }

    std::optional<RowButton> current() const {
        const auto at = row();
        if (!at) {
            return std::nullopt;
        }
        for (auto& button : view_->controlsOf(*at)) {
            if (button.id == control_) {
                return std::move(button);
            }
        }
        return std::nullopt;
    }

    // Clears itself when the view is destroyed. A client may still hold this interface then, and
    // the lookups through row() come back empty.
    QPointer<FittedListView> view_;
    QString rowKey_;
    int control_;
};

} // namespace

void installRowControlsAccessible() {
    // Qt lists a factory once, and drops its list with the application object, so every view
    // asks again.
    QAccessible::installFactory(&makeInterface);
}

// The view is the context object, so the connection ends with it. The lambda captures this
// interface, which can go before the view does, hence the kept connection handle.
RowControlsAccessible::RowControlsAccessible(FittedListView* view)
    : QAccessibleWidget(view, QAccessible::List)
    , rowsReset_(QObject::connect(view, &FittedListView::rowsReset, view,
                                  [this] { dropStaleChildren(); })) {}

RowControlsAccessible::~RowControlsAccessible() {
    // Disconnect first, so that no reset can call into a half-destroyed object; then take the
    // children out of Qt's cache, which deletes them.
    QObject::disconnect(rowsReset_);
    for (const auto& [key, id] : children_) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

FittedListView& RowControlsAccessible::view() const {
    return *static_cast<FittedListView*>(widget());
}

void RowControlsAccessible::dropStaleChildren() {
    std::erase_if(children_, [](const auto& entry) {
        // The cache may no longer know an id, in which case the lookup is null and the entry goes
        // as well.
        QAccessibleInterface* child = QAccessible::accessibleInterface(entry.second);
        if (child != nullptr && child->isValid()) {
            return false;
        }
        QAccessible::deleteAccessibleInterface(entry.second);
        return true;
    });
}

int RowControlsAccessible::childIndex(const FittedListView& view, int row, int control) {
    int index = 0;
    // With three controls in row 0, the second control of row 1 has index 3 + 1 = 4; if row 0
    // gains a fourth, the same control moves to 5.
    for (const auto& [at, button] : allControls(view)) {
        if (at == row && button.id == control) {
            return index;
        }
        ++index;
    }
    return -1;
}

int RowControlsAccessible::childCount() const {
    return static_cast<int>(allControls(view()).size());
}

QAccessibleInterface* RowControlsAccessible::child(int index) const {
    const auto all = allControls(view());
    if (index < 0 || index >= static_cast<int>(all.size())) {
        return nullptr;
    }
    const auto& [row, button] = all[static_cast<std::size_t>(index)];
    // Keyed by row key rather than row number, so a client keeps the same interface when rows are
    // reordered.
    const std::pair key(view().rowKey(row), button.id);
    if (const auto found = children_.find(key); found != children_.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    auto* made = new RowControlAccessible(&view(), key.first, key.second);
    // Registering hands ownership to Qt's cache; the map keeps the id alone.
    children_.emplace(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int RowControlsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (const auto& [key, id] : children_) {
        if (QAccessible::accessibleInterface(id) == child) {
            const auto row = view().rowOfKey(key.first);
            return row ? childIndex(view(), *row, key.second) : -1;
        }
    }
    return -1;
}

QAccessibleInterface* RowControlsAccessible::focusChild() const {
    for (int row = 0; row < view().rowCount(); ++row) {
        if (const auto control = view().focusedControl(row)) {
            return child(childIndex(view(), row, *control));
        }
    }
    return nullptr;
}

} // namespace qm::vault
