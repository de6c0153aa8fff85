#pragma once

// The Index Diagnostics screen: for the selected connection, what the state holds of its last
// index (overview counts, time per stage, the files with a path filter and, for a chosen file,
// its facts, symbols, dependencies and warnings) and the self-check on demand. It reads the
// state only and never opens a file of the checkout.

#include "screens/repository/ElidedLabel.hpp"
#include "state/IndexSelfCheck.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListView;

class QVBoxLayout;

namespace qm::app {
class AppState;
}

namespace qm::screens {

class DiagnosticsLookup;
class FileFilterModel;
class FileListModel;

class IndexDiagnosticsView final : public QWidget {
    Q_OBJECT

public:
    explicit IndexDiagnosticsView(app::AppState& state, QWidget* parent = nullptr);
    ~IndexDiagnosticsView() override;

    // The file filter's text, as typed.
    void setQuery(const QString& query);
    // Chooses a file by id, as a click on its row does.
    void chooseFile(const QString& fileID);
    // "Run Index Self-Check". While the stored snapshot is still being read the alert says
    // "Loading…" and the check runs when the read has ended.
    void runSelfCheck();

    const QString& query() const { return query_; }
    const std::optional<QString>& selectedFileID() const { return selectedFileID_; }
    const std::optional<app::IndexSelfCheckResult>& check() const { return check_; }
    QMessageBox* alert() const { return alert_; }

    QLineEdit& searchField() const { return *search_; }
    QListView& fileList() const { return *list_; }
    // "Run Index Self-Check"; the window shows it in its toolbar.
    QAction& selfCheckAction() const { return *selfCheck_; }
    QLabel& heading() const { return *heading_; }
    // The overview (or the no-snapshot line) and the file panel as drawn now.
    QWidget* overview() const { return overview_; }
    QWidget* filePanel() const { return filePanel_; }

private:
    void snapshotChanged();
    void storedSnapshotRead();
    void showSelfCheckResult(QMessageBox& alert);
    void showInAlert(QMessageBox& alert, const QString& title, const QString& message);
    void redrawHeading();
    void redrawOverview();
    void redrawStages();
    void redrawFilePanel();
    void selectListRow();
    void listSelectionChanged();
    QWidget* buildOverview(QWidget* parent);
    QWidget* stagePanel(QWidget* parent);
    // The index of the chosen file in the snapshot: among the listed files first, then all.
    std::optional<std::size_t> selectedFile() const;

    app::AppState& state_;
    QString query_;
    std::optional<QString> selectedFileID_;
    std::optional<app::IndexSelfCheckResult> check_;
    std::unique_ptr<DiagnosticsLookup> lookup_;

    FileListModel* files_ = nullptr;
    FileFilterModel* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    QAction* selfCheck_ = nullptr;
    ElidedLabel* heading_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* overview_ = nullptr;
    QWidget* stages_ = nullptr;
    QWidget* filePanel_ = nullptr;
    QPointer<QMessageBox> alert_;
    bool selectingRow_ = false;
};

} // namespace qm::screens
