#include "screens/workspace/Widgets.hpp"

#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include "screens/workspace/DisplayText.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm::screens {

QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight, Tone tone,
                   QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(sizedFont(label->font(), pixelSize, weight));
    if (tone == Tone::secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColor());
        label->setPalette(palette);
    }
    return label;
}

QWidget* headerBlock(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* titleLabel = plainLabel(title, 34, QFont::Bold, Tone::primary, block);
    titleLabel->setObjectName(QStringLiteral("headerTitle"));
    auto* subtitleLabel = plainLabel(subtitle, textStyle::title3, QFont::Normal, Tone::secondary,
                                     block);
    subtitleLabel->setObjectName(QStringLiteral("headerSubtitle"));
    subtitleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
    return block;
}

Panel::Panel(int spacing, QWidget* parent)
    : QFrame(parent)
    , content_(new QVBoxLayout(this)) {
    content_->setContentsMargins(16, 16, 16, 16);
    content_->setSpacing(spacing);
}

void Panel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    paintPanel(painter, QRectF(rect()));
}

void fillProjectPicker(QComboBox& picker, const QString& noneLabel,
                       const std::vector<client::Project>& projects,
                       const std::optional<std::string>& chosen) {
    const QSignalBlocker blocker(picker);
    picker.clear();
    picker.addItem(noneLabel);
    int chosenIndex = chosen ? -1 : 0;
    for (const client::Project& project : projects) {
        picker.addItem(qt(project.name), qt(project.id));
        if (chosen && chosenIndex < 0 && project.id == *chosen) {
            chosenIndex = picker.count() - 1;
        }
    }
    picker.setCurrentIndex(chosenIndex);
}

std::optional<std::string> pickedProject(const QComboBox& picker, int index) {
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
    for (int index = 0; index < labels.size(); ++index) {
        auto* button = new QPushButton(labels[index], row);
        button->setCheckable(true);
        button->setChecked(index == checked);
        group->addButton(button, index);
        layout->addWidget(button);
    }
    return row;
}

} // namespace qm::screens
