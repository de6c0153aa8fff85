#pragma once

// The Ask screen: questions to the workspace's ask endpoint, sent through the state's client
// directly, each answer shown as a card with its sources; four example questions until the
// first answer. The busy indicator stays on while any question is still awaited, and a failed
// question goes back into the field when the field is still empty.

#include "screens/workspace/AskMessageDelegate.hpp"
#include "state/AppState.hpp"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <string>

class QPushButton;
class QProgressBar;

namespace qm::screens {

class QuestionField;
class RowListView;

class AskView final : public QWidget {
    Q_OBJECT

public:
    explicit AskView(app::AppState& state, QWidget* parent = nullptr);

    static constexpr std::array<const char*, 4> exampleQuestions{
        "What projects are blocked and why?",
        "What decisions need review this week?",
        "Where did we discuss Lanternfold integration?",
        "What assumptions should I test next?",
    };

    const AskMessageListModel& messages() const { return *messages_; }
    // A question has been sent and its answer is awaited.
    bool isAsking() const { return questionsAwaited_ > 0; }

private:
    QWidget* buildSuggestions();
    // Sends the field's text as it stands, whatever it is.
    void ask();
    QCoro::Task<> awaitAnswer(std::string question);
    void showAsking();
    void showMessages();

    app::AppState& state_;
    int questionsAwaited_ = 0;
    AskMessageListModel* messages_;
    RowListView* cards_ = nullptr;
    QWidget* suggestions_ = nullptr;
    QuestionField* field_ = nullptr;
    QPushButton* askButton_ = nullptr;
    QProgressBar* busy_ = nullptr;
};

} // namespace qm::screens
