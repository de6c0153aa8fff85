#pragma once

// A text button without a bevel ("Clear", "Refresh") that still shows the keyboard focus: the
// style draws no focus on a flat button, so the row controls' focus ring is drawn around it.

#include <QPushButton>

namespace qm::vault {

class FlatButton : public QPushButton {
    Q_OBJECT

public:
    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qm::vault
