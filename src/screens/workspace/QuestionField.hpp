#pragma once

// The Ask screen's question field: plain text that grows from one to four lines; Return sends
// (Shift+Return starts a new line).

#include "screens/workspace/GrowingTextField.hpp"

namespace qm::screens {

class QuestionField final : public GrowingTextField {
    Q_OBJECT

public:
    explicit QuestionField(QWidget* parent = nullptr);

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qm::screens
