/*
 * Builds the Ask screen and carries a question from the field to an answer card. ask() empties the
 * field, counts the question as awaited and starts awaitAnswer(), which runs the request on the
 * pool and resumes with a value or an error. A value becomes a new card, while an error goes to
 * the state and the question may return to the field. showAsking() and showMessages() derive the
 * button, the indicator and the visible panel from the current data, so they are called after each
 * change to it.
 */
#include "screens/workspace/AskView.hpp"

#include "look/ButtonStyles.hpp"
#include "look/HeaderBlock.hpp"
#include "look/Palette.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/QuestionField.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/Widgets.hpp"
#include "screens/workspace/WorkspaceLook.hpp"
#include "state/Background.hpp"
#include "state/UserText.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <optional>

namespace qm::screens {

namespace {

QString messageDisplayText(const AskMessage& message) {
    return qt(message.question);
}

} // namespace

AskView::AskView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , messages_(new AskMessageListModel(messageDisplayText, this)) {
    usePaperBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(new look::HeaderBlock(
        QStringLiteral("Ask your project memory"),
        QStringLiteral("Query projects, captures, decisions and reasoning with source-backed "
                       "answers."),
        this));
    cards_ = new RowListView(RowListView::Rows::inert, this);
    cards_->setObjectName(QStringLiteral("answerCards"));
    // Cards can be taller than the view: scroll by pixel (there are few of them).
    cards_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cards_->setModel(messages_);
    // The delegate looks rows up in the model it is given, so it must be the same one the list
    // shows.
    cards_->setItemDelegate(new AskMessageDelegate(*messages_, cards_));
    cards_->viewport()->setAutoFillBackground(false);
    column->addWidget(cards_, 1);
    suggestions_ = buildSuggestions();
    column->addWidget(suggestions_);
    // Takes the spare height while the cards are hidden, which keeps the suggestions at the top;
    // visible cards claim that height through their stretch factor of 1.
    column->addStretch();
    layout->addLayout(column, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(10);
    field_ = new QuestionField(this);
    field_->setObjectName(QStringLiteral("question"));
    field_->setPlaceholderText(QStringLiteral("Ask anything about the workspace"));
    askButton_ = new QPushButton(QStringLiteral("Ask"), this);
    askButton_->setObjectName(QStringLiteral("ask"));
    askButton_->setDefault(true);
    look::makeProminent(*askButton_);
    // The button keeps the size it has with its word while the indicator stands in for it,
    // centred by a layout of its own.
    askButton_->ensurePolished();
    // Must come before the first showAsking(), which can blank the word this size is measured
    // from.
    askButton_->setFixedSize(askButton_->sizeHint());
    busy_ = new QProgressBar(askButton_);
    busy_->setObjectName(QStringLiteral("asking"));
    // An empty range makes Qt show a moving, indeterminate bar, as the request reports no
    // progress.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(28, 6);
    auto* centred = new QHBoxLayout(askButton_);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(busy_, 0, Qt::AlignCenter);
    bar->addWidget(field_, 1, Qt::AlignBottom);
    bar->addWidget(askButton_, 0, Qt::AlignBottom);
    layout->addLayout(bar);

    connect(field_, &QuestionField::submitted, this, &AskView::ask);
    // Also fires when code changes the text, so a suggestion or a returned question enables the
    // button as typing does.
    connect(field_, &QPlainTextEdit::textChanged, this, &AskView::showAsking);
    connect(askButton_, &QPushButton::clicked, this, &AskView::ask);
    showMessages();
    showAsking();
}

QWidget* AskView::buildSuggestions() {
    auto* panel = new Panel(10, this);
    panel->setObjectName(QStringLiteral("suggestions"));
    panel->content().addWidget(
        plainLabel(QStringLiteral("Try asking"), look::TextStyle::headline, QFont::DemiBold));
    for (const char* question : exampleQuestions) {
        auto* button = new QPushButton(QString::fromUtf8(question), panel);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, look::accent());
        button->setPalette(palette);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 0;"));
        // Only fills the field, replacing what was there; the user still has to send it.
        connect(button, &QPushButton::clicked, this,
                [this, question] { field_->setPlainText(QString::fromUtf8(question)); });
        panel->content().addWidget(button, 0, Qt::AlignLeft);
    }
    return panel;
}

void AskView::ask() {
    // Read before the field is cleared, as this is then the only copy of the question.
    std::string question = utf8(field_->toPlainText());
    field_->clear();
    ++questionsAwaited_;
    // Clearing the field already ran this through textChanged, but before the count went up; this
    // call shows the indicator.
    showAsking();
    awaitAnswer(std::move(question));
}

// Takes the question by value so that it lives in the coroutine across the wait, when the caller's
// string is gone.
QCoro::Task<> AskView::awaitAnswer(std::string question) {
    // The view and the state can each be destroyed during the wait, so each is watched by its own
    // pointer and checked before use.
    const QPointer<AskView> self(this);
    const QPointer<app::AppState> state(&state_);
    // The pool gets its own copies of the api handle and the question and touches no widget; the
    // question here is still needed for the card or for another try.
    auto pending =
        app::onPool([api = state_.api(), question] { return api->ask(question, std::nullopt); });
    auto outcome = co_await pending;
    // A failure is reported even when the screen has gone meanwhile.
    if (outcome.error && state) {
        state->setErrorMessage(app::describeError(outcome.error));
    }
    // From here on members are used, which needs a living view.
    if (!self) {
        co_return;
    }
    // Lowered on success and failure alike, and before the final showAsking(), or the screen would
    // go on counting this question as awaited.
    --questionsAwaited_;
    if (outcome.value) {
        messages_->append(AskMessage::answered(std::move(question), std::move(*outcome.value)));
        // The first card replaces the suggestions.
        showMessages();
    } else if (field_->toPlainText().isEmpty()) {
        // The question is not lost: it comes back for another try unless something new was typed.
        field_->setPlainText(qt(question));
    }
    showAsking();
}

void AskView::showAsking() {
    const bool asking = isAsking();
    askButton_->setText(asking ? QString() : QStringLiteral("Ask"));
    busy_->setVisible(asking);
    // Stays disabled when an answer arrives and the field is blank, which is usual as ask()
    // cleared it.
    askButton_->setEnabled(!asking && !isBlank(field_->toPlainText()));
}

// Shows either the cards or the suggestions, never both, depending on whether the model has a row.
void AskView::showMessages() {
    const bool empty = messages_->rowCount() == 0;
    cards_->setVisible(!empty);
    suggestions_->setVisible(empty);
}

} // namespace qm::screens
