#pragma once

// Whether a backend repository's remote names the same repository as the local checkout's.

#include <QString>

#include <optional>
#include <string>

namespace qm::screens {

// The form two remotes are compared in: lower-cased; a leading "ssh://" or "https://" and then
// a leading "git@" removed; the "host:path" separator of the scp-like notation (no scheme, the
// first ":" before any "/") made a "/"; one trailing ".git" removed. Nothing else changes, so
// plain HTTP, a port, another user or a trailing "/" keep two remotes apart.
QString canonicalRemote(const QString& remote);

// The link sheet's sentence on the match of the local remote (absent: none configured) with
// the chosen repository's remote (absent: no repository chosen).
QString remoteMatchText(const std::optional<std::string>& localRemote,
                        const std::optional<std::string>& chosenRemote);

} // namespace qm::screens
