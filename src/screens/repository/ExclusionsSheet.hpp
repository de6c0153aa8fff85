#pragma once

// The sheet listing the paths left out of the selected connection's last index, in stored
// order. Escape or "Done" closes it.

#include "repository_index/RepositoryIndexModels.hpp"

#include <QDialog>

#include <vector>

class QListView;
class QPushButton;

namespace qm::screens {

class ExclusionsSheet final : public QDialog {
    Q_OBJECT

public:
    ExclusionsSheet(const std::vector<index::RepositoryExclusion>& exclusions,
                    QWidget* parent = nullptr);

    QListView& list() const { return *list_; }
    QPushButton& doneButton() const { return *done_; }

private:
    QListView* list_;
    QPushButton* done_;
};

} // namespace qm::screens
