/*
 * Provides the small building blocks that the workspace forms share. Project pickers work as a
 * pair of functions: one stores each project's id as item data behind its name, the other reads
 * the id back from an index, and both rely on entry 0 standing for no project. The other helpers
 * return widgets ready to be put into a layout.
 */
#include "screens/workspace/Widgets.hpp"

#include "look/ButtonStyles.hpp"
#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm::screens {

QLabel* plainLabel(const QString& text, look::TextStyle style, QFont::Weight weight, Tone tone,
                   QWidget* parent) {
    const QFont font = look::textFont(style, weight);
    if (tone == Tone::secondary) {
        return look::plainLabel(text, font, look::secondaryText(), parent);
    }
    return look::plainLabel(text, font, parent);
}

Panel::Panel(int spacing, QWidget* parent)
    : look::Panel(parent) {
    auto* content = new QWidget(this);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(spacing);
    setContent(content);
}

void fillProjectPicker(QComboBox& picker, const QString& noneLabel,
                       const std::vector<client::Project>& projects,
                       const std::optional<std::string>& chosen) {
    // Clearing the box, adding the first item and setting the index would each send
    // currentIndexChanged; the blocker holds for the whole function.
    const QSignalBlocker blocker(picker);
    picker.clear();
    picker.addItem(noneLabel);
    // -1 means a choice that is not found yet and, if it stays so, shows nothing. For the second
    // project in the list the index becomes 2, because entry 0 is the none label.
    int chosenIndex = chosen ? -1 : 0;
    for (const client::Project& project : projects) {
        picker.addItem(qt(project.name), qt(project.id));
        // Once an index is found the test fails, so the first of several equal ids wins.
        if (chosen && chosenIndex < 0 && project.id == *chosen) {
            chosenIndex = picker.count() - 1;
        }
    }
    picker.setCurrentIndex(chosenIndex);
}

std::optional<std::string> pickedProject(const QComboBox& picker, int index) {
    // Covers -1 as well, the index of a box that shows nothing.
    if (index <= 0) {
        return std::nullopt;
    }
    return utf8(picker.itemData(index).toString());
}

QWidget* segmentedPicker(const QStringList& labels, int checked, QButtonGroup*& group,
                         QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group = new QButtonGroup(row);
    group->setExclusive(true);
    const auto count = static_cast<int>(labels.size());
    for (int index = 0; index < count; ++index) {
        auto* button = new QPushButton(labels[index], row);
        // Styling comes before checking: setChecked has no effect on a button that is not yet
        // checkable.
        look::makeSegment(*button, look::segmentPosition(index, count));
        button->setChecked(index == checked);
        group->addButton(button, index);
        layout->addWidget(button);
    }
    return row;
}

QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* label =
        plainLabel(caption, look::TextStyle::caption, QFont::DemiBold, Tone::secondary, column);
    label->setObjectName(QStringLiteral("caption"));
    label->setBuddy(control);
    control->setParent(column);
    control->setAccessibleName(caption);
    layout->addWidget(label);
    layout->addWidget(control);
    // The column takes over the control's horizontal policy, so it grows or stays as the control
    // would alone. The policy is read once, so it has to be set on the control before this call.
    // The height stays at the hint, keeping caption and control together.
    column->setSizePolicy(control->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    return column;
}

} // namespace qm::screens
