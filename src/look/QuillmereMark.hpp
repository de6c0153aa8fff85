#pragma once

// The logo: a white rounded tile with three ink strokes and a blue dot, drawn in a 54-point
// square and scaled to whatever square the widget is given.

#include <QWidget>

class QPainter;

namespace qm::look {

class QuillmereMark : public QWidget {
    Q_OBJECT

public:
    explicit QuillmereMark(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {54, 54}; }

    // Paints the mark into a `side` by `side` square at the painter's origin (also used for
    // the application icon).
    static void paint(QPainter& painter, qreal side);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qm::look
