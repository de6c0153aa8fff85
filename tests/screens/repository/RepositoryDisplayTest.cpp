// The Repository screen's display rules over a connection and the summary of its last index.

#include "screens/repository/RepositoryDisplay.hpp"

#include "screens/repository/DiagnosticsLookup.hpp"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

namespace qm::screens {
namespace {

using index::RepositoryIndexStatus;

TEST(RepositoryDisplay, StatusTextCapitalizesEachWord) {
    const std::pair<RepositoryIndexStatus, const char*> cases[] = {
        {RepositoryIndexStatus::ready, "Ready"},
        {RepositoryIndexStatus::notConfigured, "Not Configured"},
        {RepositoryIndexStatus::partiallyIndexed, "Partially Indexed"},
        {RepositoryIndexStatus::current, "Current"},
    };
    for (const auto& [status, shown] : cases) {
        EXPECT_EQ(statusText(status).toStdString(), shown);
    }
}

TEST(RepositoryDisplay, TheConnectionsOwnFactsWinOverTheSummary) {
    struct Case {
        std::optional<bool> connectionDirty;
        std::optional<bool> summaryDirty; // absent: no summary
        const char* shown;
    };
    const Case cases[] = {
        {false, true, "Clean"},
        {std::nullopt, false, "Clean"},
        {std::nullopt, true, "Dirty"},
        {true, std::nullopt, "Dirty"},
        {std::nullopt, std::nullopt, "Unknown"},
    };
    for (const auto& [connectionDirty, summaryDirty, shown] : cases) {
        Connection connection;
        connection.dirty = connectionDirty;
        Summary summary;
        if (summaryDirty) {
            summary.emplace();
            summary->dirty = *summaryDirty;
        }
        EXPECT_EQ(workingTreeText(connection, summary).toStdString(), shown);
    }
}

TEST(RepositoryDisplay, CommitAndBranchFallBackToTheSummaryThenUnknown) {
    Connection connection;
    Summary summary;
    EXPECT_EQ(commitText(connection, summary).toStdString(), "Unknown");
    EXPECT_EQ(branchText(connection, summary).toStdString(), "Unknown");
    summary.emplace();
    summary->headCommit = "0123456789abcdef0123";
    summary->branch = "release";
    EXPECT_EQ(commitText(connection, summary).toStdString(), "0123456789ab");
    EXPECT_EQ(branchText(connection, summary).toStdString(), "release");
    connection.headCommit = "abc";
    connection.branch = "main";
    EXPECT_EQ(commitText(connection, summary).toStdString(), "abc");
    EXPECT_EQ(branchText(connection, summary).toStdString(), "main");
}

TEST(RepositoryDisplay, AssociationFollowsTheProjectId) {
    Connection connection;
    EXPECT_EQ(associationWord(connection).toStdString(), "Local only");
    EXPECT_EQ(projectText(connection).toStdString(), "Not assigned");
    EXPECT_EQ(stateText(connection).toStdString(), "Not assigned");
    connection.projectId = "proj_1";
    connection.projectName = "Atlas";
    EXPECT_EQ(associationWord(connection).toStdString(), "Associated");
    EXPECT_EQ(projectText(connection).toStdString(), "Atlas");
    EXPECT_EQ(stateText(connection).toStdString(), "Associated");
}

TEST(RepositoryDisplay, TheLastIndexDateAbbreviatesItsMonth) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime when(QDate(2026, 12, 26), QTime(13, 5));
    const time::LocalDate completedAt{static_cast<double>(when.toSecsSinceEpoch()) -
                                      time::referenceDateUnixSeconds};
    const auto shown = completedText(completedAt).toStdString();
    QLocale::setDefault(previous);
    EXPECT_EQ(shown.rfind("Last completed Dec 26, 2026, ", 0), 0u) << shown;
    EXPECT_NE(shown.find("1:05"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(":00 "), std::string::npos) << shown;
}

TEST(DiagnosticsRows, FormatTargetsStagesAndRevisions) {
    index::RepositoryEdge edge;
    edge.kind = index::RepositoryEdgeKind{};
    const std::string kind(json::rawValue(edge.kind));
    EXPECT_EQ(dependencyRow(edge), kind + " → unresolved");
    edge.unresolvedTarget = "lodash";
    EXPECT_EQ(dependencyRow(edge), kind + " → lodash");
    edge.targetLocalID = "qm_0001";
    EXPECT_EQ(dependencyRow(edge), kind + " → qm_0001");

    EXPECT_EQ(stageRow("PARSING", 1.0), "PARSING: 1.00s");
    EXPECT_EQ(stageRow("SCANNING", 0.125), "SCANNING: 0.12s");

    index::GitIdentity git;
    EXPECT_EQ(revisionText(git), "—");
    git.headCommit = "abc";
    EXPECT_EQ(revisionText(git), "abc");
    git.headCommit = "0123456789abcdef";
    EXPECT_EQ(revisionText(git), "0123456789ab");

    EXPECT_EQ(latestRunText(index::RepositoryFileStatus::present), "Reused");
    for (const auto status :
         {index::RepositoryFileStatus::changed, index::RepositoryFileStatus::added,
          index::RepositoryFileStatus::deleted, index::RepositoryFileStatus::excluded}) {
        EXPECT_EQ(latestRunText(status), "Parsed");
    }
}

} // namespace
} // namespace qm::screens
