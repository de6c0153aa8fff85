/*
 * Builds a project's card once from the record, copying its texts into labels, so a changed
 * project needs a new row. A first line holds dot, name and status, and the next action goes below
 * it when there is something to show. The test for that action and the wording of the status are
 * free functions, usable without a row.
 */
#include "look/ProjectRow.hpp"

#include "look/FittedLabel.hpp"
#include "look/Palette.hpp"
#include "look/StatusDot.hpp"
#include "look/TextStyles.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::look {

// "in_progress" becomes "in progress"; letter case stays as it is.
QString displayStatus(const std::string& status) {
    return QString::fromStdString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// An absent action is ruled out first, so the value is read only when there is one.
bool showsNextAction(const std::optional<std::string>& nextAction) {
    return nextAction && !QString::fromStdString(*nextAction).trimmed().isEmpty();
}

ProjectRow::ProjectRow(const client::Project& project, QWidget* parent)
    : RoundedCard({Qt::white, 10, std::nullopt}, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(5);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new StatusDot(project.health, this), 0, Qt::AlignVCenter);
    auto* name = plainLabel(QString::fromStdString(project.name),
                            textFont(TextStyle::subheadline, QFont::DemiBold), this);
    name->setObjectName(QStringLiteral("projectName"));
    // Not limited by the row: a long name takes more lines, never more width.
    name->setWordWrap(true);
    // No alignment of its own, so it takes the row's free width before it wraps.
    line->addWidget(name, 1);
    auto* status = plainLabel(displayStatus(project.status),
                              textFont(TextStyle::caption, QFont::Medium), secondaryText(), this);
    status->setObjectName(QStringLiteral("projectStatus"));
    // Without a stretch of its own the status keeps to its natural width, and the name gets the
    // rest of the line.
    line->addWidget(status, 0, Qt::AlignVCenter);
    column->addLayout(line);

    // Without an action no label is made at all, so the column has no empty line or extra spacing
    // at its end.
    if (showsNextAction(project.nextAction)) {
        // At most two lines, and a smallest size of 0, so a long action is cut at the caption size
        // without being drawn smaller first.
        auto* next = new FittedLabel(QString::fromStdString(*project.nextAction),
                                     textFont(TextStyle::caption), 2, 0, this);
        setTextColor(*next, secondaryText());
        next->setObjectName(QStringLiteral("projectNextAction"));
        column->addWidget(next);
    }
}

} // namespace qm::look
