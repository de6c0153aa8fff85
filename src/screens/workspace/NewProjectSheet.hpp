#pragma once

// The new-project sheet: name, objective and next action, "Cancel" and "Create" (disabled
// while the name is blank). It closes when the project was created; when the create fails it
// stays open with what was typed, so nothing is lost, and the failure shows in the app-wide
// alert.

#include "state/AppState.hpp"

#include <QDialog>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;

namespace qm::screens {
class GrowingTextField;
}

namespace qm::screens {

class NewProjectSheet final : public QDialog {
    Q_OBJECT

public:
    NewProjectSheet(app::AppState& state, QWidget* parent);

private:
    QCoro::Task<> create();

    app::AppState& state_;
    QLineEdit* name_;
    // Both grow with their text.
    GrowingTextField* objective_;
    GrowingTextField* nextAction_;
    QPushButton* createButton_;
};

} // namespace qm::screens
