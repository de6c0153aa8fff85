#include "screens/workspace/NewProjectSheet.hpp"

#include "look/ButtonStyles.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/GrowingTextField.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/Widgets.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::screens {

namespace {

// The lines Objective and Next action grow to before they scroll.
constexpr int fieldLines = 6;

} // namespace

NewProjectSheet::NewProjectSheet(app::AppState& state, QWidget* parent)
    : QDialog(parent)
    , state_(state)
    , name_(new QLineEdit(this))
    , objective_(new GrowingTextField(fieldLines, this))
    , nextAction_(new GrowingTextField(fieldLines, this))
    , createButton_(new QPushButton(QStringLiteral("Create"), this)) {
    setWindowTitle(QStringLiteral("New project"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);
    layout->addWidget(plainLabel(QStringLiteral("New project"), look::TextStyle::title2,
                                 QFont::Bold, Tone::primary));
    name_->setObjectName(QStringLiteral("projectName"));
    name_->setPlaceholderText(QStringLiteral("Project name"));
    objective_->setObjectName(QStringLiteral("projectObjective"));
    objective_->setPlaceholderText(QStringLiteral("Objective"));
    nextAction_->setObjectName(QStringLiteral("projectNextAction"));
    nextAction_->setPlaceholderText(QStringLiteral("Next action"));
    layout->addWidget(name_);
    layout->addWidget(objective_);
    layout->addWidget(nextAction_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelProject"));
    createButton_->setObjectName(QStringLiteral("createProject"));
    look::makeProminent(*createButton_);
    // Neither button answers the Return key.
    cancel->setAutoDefault(false);
    createButton_->setAutoDefault(false);
    createButton_->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(createButton_);
    layout->addLayout(buttons);

    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { createButton_->setEnabled(!isBlank(text)); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(createButton_, &QPushButton::clicked, this, [this] { create(); });
}

QCoro::Task<> NewProjectSheet::create() {
    const QPointer<NewProjectSheet> self(this);
    std::string name = utf8(name_->text());
    std::string objective = utf8(objective_->toPlainText());
    std::string nextAction = utf8(nextAction_->toPlainText());
    auto create =
        state_.createProject(std::move(name), std::move(objective), std::move(nextAction));
    const bool created = co_await create;
    if (self && created) {
        accept();
    }
}

} // namespace qm::screens
