/*
 * Builds the whole dialog in its constructor: a heading with the number of exclusions, a "Done"
 * button and a read-only list of their paths. The paths are copied into a string model, so the
 * vector passed in isn't needed once the constructor returns.
 */
#include "screens/repository/ExclusionsSheet.hpp"

#include "look/Legibility.hpp"
#include "look/TextStyles.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace qm::screens {

ExclusionsSheet::ExclusionsSheet(const std::vector<index::RepositoryExclusion>& exclusions,
                                 QWidget* parent)
    : QDialog(parent) {
    const QString title =
        QStringLiteral("Excluded files (%1)").arg(static_cast<qlonglong>(exclusions.size()));
    setWindowTitle(title);
    setObjectName(QStringLiteral("exclusionsSheet"));
    setMinimumSize(700, 500);
    resize(900, 650);

    auto* column = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* heading = look::plainLabel(title, look::textFont(look::TextStyle::headline), this);
    heading->setObjectName(QStringLiteral("exclusionsTitle"));
    bar->addWidget(heading);
    bar->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    // Push buttons in a dialog are auto-default, so Return pressed in the list would otherwise
    // close the sheet.
    done_->setAutoDefault(false);
    // Escape ends in reject() too, so both ways of closing give the same result code.
    connect(done_, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(done_);
    column->addLayout(bar);

    QStringList paths;
    paths.reserve(static_cast<qsizetype>(exclusions.size()));
    for (const auto& exclusion : exclusions) {
        paths.push_back(QString::fromStdString(exclusion.relativePath));
    }
    auto* model = new QStringListModel(std::move(paths), this);
    list_ = new QListView(this);
    list_->setModel(model);
    // The view measures one row and takes the rest to be as tall, which keeps a long list quick to
    // lay out.
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setObjectName(QStringLiteral("exclusionList"));
    look::useLegibleSelection(*list_);
    column->addWidget(list_, 1);
}

} // namespace qm::screens
