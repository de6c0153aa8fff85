/*
 * Turns a connection and the summary of its last index into the words the screen shows. Where both
 * can supply a fact, the connection's own value wins, the summary fills in when the connection has
 * none, and "Unknown" stands for a fact that neither holds. The functions keep no state of their
 * own.
 */
#include "screens/repository/RepositoryDisplay.hpp"

#include "look/DateText.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace qm::screens {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

QString associationWord(const Connection& connection) {
    return connection.projectId ? QStringLiteral("Associated") : QStringLiteral("Local only");
}

QString projectText(const Connection& connection) {
    return connection.projectName ? text(*connection.projectName) : QStringLiteral("Not assigned");
}

QString branchText(const Connection& connection, const Summary& summary) {
    if (connection.branch) {
        return text(*connection.branch);
    }
    if (summary && summary->branch) {
        return text(*summary->branch);
    }
    return QStringLiteral("Unknown");
}

// A stored false counts as a known value: only an absent flag falls back to the summary. A
// connection with dirty = false therefore reads "Clean" even when the summary says true.
QString workingTreeText(const Connection& connection, const Summary& summary) {
    std::optional<bool> dirty = connection.dirty;
    if (!dirty && summary) {
        dirty = summary->dirty;
    }
    if (!dirty) {
        return QStringLiteral("Unknown");
    }
    return *dirty ? QStringLiteral("Dirty") : QStringLiteral("Clean");
}

QString commitText(const Connection& connection, const Summary& summary) {
    if (connection.headCommit) {
        return shortCommit(*connection.headCommit);
    }
    if (summary && summary->headCommit) {
        return shortCommit(*summary->headCommit);
    }
    return QStringLiteral("Unknown");
}

QString stateText(const Connection& connection) {
    return connection.projectId ? QStringLiteral("Associated") : QStringLiteral("Not assigned");
}

// Each "_" becomes a blank and marks the next letter as a word start; the other letters are
// lowered. A raw "AB_CD" gives "Ab Cd".
QString statusText(index::RepositoryIndexStatus status) {
    const auto raw = json::rawValue(status);
    QString result;
    bool wordStart = true;
    // Raw values are ASCII, so this is the same in every locale.
    for (const char c : raw) {
        if (c == '_') {
            result += QLatin1Char(' ');
            wordStart = true;
            continue;
        }
        const QChar letter = QLatin1Char(c);
        result += wordStart ? letter.toUpper() : letter.toLower();
        wordStart = false;
    }
    return result;
}

QString shortCommit(const std::string& commit) {
    // Counted in characters, not bytes, so a stray multi-byte id is never cut inside one.
    return QString::fromStdString(commit).left(12);
}

QString completedText(const time::LocalDate& completedAt) {
    return QStringLiteral("Last completed ") +
           look::abbreviatedDateTime(look::localDateTime(completedAt));
}

} // namespace qm::screens
