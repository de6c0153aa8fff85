#pragma once

// One answered question of the Ask screen.

#include "client/WorkspaceRecords.hpp"

#include <QUuid>

#include <string>
#include <vector>

namespace qm::screens {

struct AskMessage {
    // Made new for each message.
    QUuid id;
    // Exactly as sent.
    std::string question;
    std::string answer;
    // Empty when the result had none.
    std::vector<client::AskSource> sources;

    bool operator==(const AskMessage&) const = default;

    static AskMessage answered(std::string question, client::AskResult result);
};

// The heading of a source: its label, else its type, else "Source".
std::string sourceHeading(const client::AskSource& source);
// The second line of a source: its address, else its id. Shown, never opened.
std::string sourceAddress(const client::AskSource& source);

} // namespace qm::screens
