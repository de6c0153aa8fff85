#pragma once

// The card frame of every panel: full width offered, content in the top-left corner, 16
// points of padding, translucent white, radius 16, a faint outline, no shadow.

#include "look/RoundedCard.hpp"

namespace qm::look {

class Panel : public RoundedCard {
    Q_OBJECT

public:
    explicit Panel(QWidget* parent = nullptr);
    // Takes `content` (reparented) into the panel.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
};

// `content` framed as a panel; the panel takes ownership of it.
Panel* panelStyle(QWidget* content, QWidget* parent = nullptr);

} // namespace qm::look
