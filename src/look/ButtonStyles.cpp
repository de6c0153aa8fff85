#include "look/ButtonStyles.hpp"

#include "look/Palette.hpp"

#include <QPushButton>

namespace qm::look {

void makeProminent(QPushButton& button) {
    button.setProperty("prominent", true);
    button.setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 6px; padding: 5px 14px; font-weight: 600; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:disabled { background: %3; color: rgba(255,255,255,0.85); }")
            .arg(quillBlue().name(), blend(quillBlue(), Qt::black, 0.18).name(),
                 blend(Qt::white, quillBlue(), 0.45).name()));
}

} // namespace qm::look
