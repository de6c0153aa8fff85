/*
 * Makes hidden characters in a requester's text visible, and matches a request to a vault item by
 * comparing normalised keys. The text is walked by whole code points, so a surrogate pair is
 * judged as one character. bestMatch puts the request and the items through the same searchKey, so
 * case and the kind of separator do not matter.
 */
#include "vault/ui/RequestText.hpp"

#include <QStringList>

namespace qm::vault {

namespace {

bool disguises(char32_t c) {
    const auto category = QChar::category(c);
    // The line and paragraph separators belong to neither category, so they are named one by one.
    return category == QChar::Other_Control || category == QChar::Other_Format || c == 0x2028 ||
           c == 0x2029;
}

QString codePoint(char32_t c) {
    // Pads to at least four digits: 0x9F gives 009F, while 0xE0001 keeps its five.
    return QStringLiteral("<U+%1>").arg(
        QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QChar('0')));
}

} // namespace

QString visibleText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // Control characters also satisfy disguises(), so this branch and the DEL one must come
        // first; a newline, 0x0A, becomes U+240A.
        if (c < 0x20) {
            shown.append(QChar(static_cast<char16_t>(0x2400 + c)));
        } else if (c == 0x7F) {
            shown.append(QChar(static_cast<char16_t>(0x2421)));
        } else if (disguises(c)) {
            shown.append(codePoint(c));
        } else {
            shown.append(QString::fromUcs4(&c, 1));
        }
    }
    return shown;
}

QString searchKey(const QString& text) {
    QStringList pieces;
    QString piece;
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            piece.append(QString::fromUcs4(&c, 1));
        } else if (!piece.isEmpty()) {
            // Only the first separator of a run closes a piece, so no double spaces arise.
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    return pieces.join(' ');
}

std::optional<VaultItem> bestMatch(const VaultAccessRequest& request,
                                   const std::vector<VaultItem>& items) {
    const QString wanted = searchKey(QString::fromStdString(request.itemTitle));
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    // List order decides between items: an earlier item that merely contains the key wins over a
    // later exact one.
    for (const auto& item : items) {
        const QString keys[] = {searchKey(QString::fromStdString(item.title)),
                                searchKey(QString::fromStdString(item.username)),
                                searchKey(QString::fromStdString(item.url))};
        for (const auto& key : keys) {
            if (key == wanted) {
                return item;
            }
        }
        for (const auto& key : keys) {
            // Every string contains the empty string, so without the check an item with no URL
            // would match any request.
            if (!key.isEmpty() && (wanted.contains(key) || key.contains(wanted))) {
                return item;
            }
        }
    }
    return std::nullopt;
}

} // namespace qm::vault
