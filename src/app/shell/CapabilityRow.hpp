#pragma once

// One line of the sign-in screen's brand column: a blue dot beside a title and its detail.

#include <QWidget>

namespace qm::shell {

class CapabilityRow : public QWidget {
    Q_OBJECT

public:
    CapabilityRow(const QString& title, const QString& detail, QWidget* parent = nullptr);
};

} // namespace qm::shell
