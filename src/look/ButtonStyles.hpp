#pragma once

// The prominent button: the one main action of a panel, filled in quillBlue with white text.

class QPushButton;

namespace qm::look {

// Fills `button` in quillBlue with white text (a paler fill while disabled, a darker one while
// pressed). Icons it shows should be tinted white to match.
void makeProminent(QPushButton& button);

} // namespace qm::look
