#pragma once

// The display rules of the Repository screen: texts computed from a connection and the summary
// of its last successful index, afresh at every drawing.

#include "repository_index/RepositoryConnectionModels.hpp"

#include <QString>

#include <optional>
#include <string>

namespace qm::screens {

using Connection = index::LocalRepositoryConnection;
using Summary = std::optional<index::LastSuccessfulIndexSummary>;

QString associationWord(const Connection& connection);
QString projectText(const Connection& connection);
QString branchText(const Connection& connection, const Summary& summary);
QString workingTreeText(const Connection& connection, const Summary& summary);
QString commitText(const Connection& connection, const Summary& summary);
QString stateText(const Connection& connection);
// The stored status, blanks for "_" and each word capitalized ("Partially Indexed").
QString statusText(index::RepositoryIndexStatus status);
// The first 12 characters of a commit id, all of it when shorter.
QString shortCommit(const std::string& commit);
// "Last completed " and the date in the abbreviated date and short time style.
QString completedText(const time::LocalDate& completedAt);

} // namespace qm::screens
