#pragma once

// A plain-text field that grows with its text from one line up to a number of lines, past
// which it scrolls; Tab moves the focus on.

#include <QPlainTextEdit>

namespace qm::screens {

class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit GrowingTextField(int maximumLines, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int maximumLines_;
};

} // namespace qm::screens
