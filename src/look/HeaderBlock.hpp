#pragma once

// The large title and subtitle at the top of a screen, full width, leading-aligned; both wrap.

#include <QWidget>

namespace qm::look {

class HeaderBlock : public QWidget {
    Q_OBJECT

public:
    HeaderBlock(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};

} // namespace qm::look
