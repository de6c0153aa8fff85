#pragma once

// One project as a small white card: status dot, name and status words, and the next action
// when there is one.

#include "client/WorkspaceRecords.hpp"
#include "look/RoundedCard.hpp"

#include <QString>

namespace qm::look {

// The status word with every "_" shown as a blank.
QString displayStatus(const std::string& status);
// True when the next action is present and not blank after trimming whitespace and newlines.
bool showsNextAction(const std::optional<std::string>& nextAction);

class ProjectRow : public RoundedCard {
    Q_OBJECT

public:
    explicit ProjectRow(const client::Project& project, QWidget* parent = nullptr);
};

} // namespace qm::look
