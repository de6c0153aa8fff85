#pragma once

// A flat list model over a vector of records, replaced as a whole: the screens show lists the
// application state replaces whole (tasks, projects, inbox) or appends to (answers). Rows are
// painted by a delegate that reads the record itself through at(); the display role gives a
// plain text for accessibility and tests.

#include <QAbstractListModel>

#include <cstddef>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace qm::screens {

template <class Record>
class RecordListModel : public QAbstractListModel {
public:
    using DisplayText = std::function<QString(const Record&)>;

    // `rowLimit`: at most that many leading records are shown.
    explicit RecordListModel(DisplayText displayText, QObject* parent = nullptr,
                             std::size_t rowLimit = std::numeric_limits<std::size_t>::max())
        : QAbstractListModel(parent)
        , displayText_(std::move(displayText))
        , rowLimit_(rowLimit) {}

    void setRecords(std::vector<Record> records) {
        beginResetModel();
        records_ = std::move(records);
        endResetModel();
    }

    void append(Record record) {
        if (records_.size() >= rowLimit_) {
            records_.push_back(std::move(record));
            return;
        }
        const int row = static_cast<int>(records_.size());
        beginInsertRows({}, row, row);
        records_.push_back(std::move(record));
        endInsertRows();
    }

    const std::vector<Record>& records() const { return records_; }
    const Record& at(int row) const { return records_.at(static_cast<std::size_t>(row)); }

    // The row of the first record for which `matches` holds, or -1.
    int rowWhere(const std::function<bool(const Record&)>& matches) const {
        const int rows = rowCount();
        for (int row = 0; row < rows; ++row) {
            if (matches(at(row))) {
                return row;
            }
        }
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) {
            return 0;
        }
        return static_cast<int>(std::min(records_.size(), rowLimit_));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
            return {};
        }
        return displayText_(at(index.row()));
    }

private:
    DisplayText displayText_;
    std::size_t rowLimit_;
    std::vector<Record> records_;
};

} // namespace qm::screens
