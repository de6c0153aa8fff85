#pragma once

// How the panel shows what a requester wrote, and how it proposes a vault item for a request.

#include "vault/VaultAccessRequest.hpp"
#include "vault/VaultItem.hpp"

#include <QString>

#include <optional>
#include <vector>

namespace qm::vault {

// The text as plain text with every character that could disguise it made visible: C0 controls
// and DEL as their control pictures (U+2400...), every other control or format character
// (C1 controls, bidirectional embeddings, overrides, isolates and marks, zero-width characters)
// as "<U+XXXX>". A request cannot reorder or hide what it asks for.
QString visibleText(const QString& text);

// Lower-cased, split at every character that is not a letter, mark or number, joined with
// single spaces: "  Mail_Server-Login (EU) " gives "mail server login eu".
QString searchKey(const QString& text);

// The first item, newest first, whose title, username or URL has the request's search key, or
// lies inside it, or holds it; none when the request's key is empty or no item qualifies.
std::optional<VaultItem> bestMatch(const VaultAccessRequest& request,
                                   const std::vector<VaultItem>& items);

} // namespace qm::vault
