/*
 * Reduces two Git remote addresses to one comparable form and words the outcome of comparing them.
 * Both sides pass through the same text reduction and are then compared as plain strings, so no
 * address is looked up and the host is not asked.
 */
#include "screens/repository/RemoteMatch.hpp"

namespace qm::screens {

namespace {

QString withoutPrefix(QString text, QLatin1StringView prefix, bool& removed) {
    removed = text.startsWith(prefix);
    if (removed) {
        text.remove(0, prefix.size());
    }
    return text;
}

} // namespace

QString canonicalRemote(const QString& remote) {
    QString text = remote.toLower();
    bool hadScheme = false;
    text = withoutPrefix(text, QLatin1StringView("ssh://"), hadScheme);
    if (!hadScheme) {
        text = withoutPrefix(text, QLatin1StringView("https://"), hadScheme);
    }
    bool hadUser = false;
    text = withoutPrefix(text, QLatin1StringView("git@"), hadUser);
    // Any other scheme ("http://", "file://") stays, and so does the rest of the address.
    if (!hadScheme && !text.contains(QLatin1StringView("://"))) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        if (colon > 0 && (slash < 0 || colon < slash)) {
            text[colon] = QLatin1Char('/');
        }
    }
    if (text.endsWith(QLatin1StringView(".git"))) {
        text.chop(4);
    }
    return text;
}

QString remoteMatchText(const std::optional<std::string>& localRemote,
                        const std::optional<std::string>& chosenRemote) {
    // A missing local remote is reported before a missing choice, since without it no choice could
    // be confirmed.
    if (!localRemote) {
        return QStringLiteral("No Git remote is configured, so the match cannot be verified.");
    }
    if (!chosenRemote) {
        return QStringLiteral("Select an existing repository.");
    }
    if (canonicalRemote(QString::fromStdString(*localRemote)) ==
        canonicalRemote(QString::fromStdString(*chosenRemote))) {
        return QStringLiteral("Repository match confirmed.");
    }
    return QStringLiteral("The selected repository does not match this local checkout.");
}

} // namespace qm::screens
