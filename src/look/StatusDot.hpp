#pragma once

// An 8-point dot whose colour says a workspace status word.

#include <QColor>
#include <QWidget>

#include <string>

namespace qm::look {

// Exact, case-sensitive: "ON_TRACK" green, "BLOCKED" red, "AT_RISK" and "NEEDS_ATTENTION"
// amber, anything else the secondary colour.
QColor statusColor(const std::string& status);

class StatusDot : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(const std::string& status, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    QSize sizeHint() const override { return {8, 8}; }

    // The dot alone, for list views that draw an icon per row.
    static QPixmap pixmap(const std::string& status, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace qm::look
