#pragma once

// The server's health as a small capsule: "Not checked", "Server degraded" or "Server healthy".

#include "client/WorkspaceRecords.hpp"

#include <QColor>
#include <QWidget>

#include <optional>

namespace qm::shell {

struct HealthPillLook {
    QString label;
    QColor tint;
    qreal backgroundOpacity = 0;
};

// Only the health answer's database flag counts.
HealthPillLook healthPillLook(const std::optional<client::HealthStatus>& health);

class HealthPill : public QWidget {
    Q_OBJECT

public:
    explicit HealthPill(QWidget* parent = nullptr);

    void setHealth(const std::optional<client::HealthStatus>& health);
    QString label() const { return look_.label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HealthPillLook look_;
};

} // namespace qm::shell
