#pragma once

// A one-line plain-text label that never widens its layout: text too long for its width is
// drawn elided, and the whole text is then its tooltip. text() is the whole text.

#include <QLabel>

namespace qm::screens {

class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    bool elided() const;
    // Where the ellipsis goes; at the end unless set.
    void setElideMode(Qt::TextElideMode mode);
    // Shrinks below `pixels` (or its whole text, when narrower) only after its neighbours.
    void keepWidth(int pixels);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followWidth();

    int kept_ = 0;
    Qt::TextElideMode mode_ = Qt::ElideRight;
};

} // namespace qm::screens
