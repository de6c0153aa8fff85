#pragma once

// The Capture screen: a note or link into the review inbox, a pasted ChatGPT conversation, or
// a shared ChatGPT or Claude link, each through its operation of the state; beside the form,
// the first 12 entries of the inbox. The fields are emptied once the operation succeeded; a
// failed one leaves them as typed.

#include "screens/workspace/InboxRowDelegate.hpp"
#include "state/AppState.hpp"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm::screens {

class RowListView;

enum class CaptureMode { note, conversation, conversationURL };

// Exact raw values "note", "conversation" and "conversationURL"; any other text is absent.
std::optional<CaptureMode> captureModeFromRawValue(std::string_view rawValue);

class CaptureView final : public QWidget {
    Q_OBJECT

public:
    explicit CaptureView(app::AppState& state, QWidget* parent = nullptr);

    CaptureMode mode() const { return mode_; }

    // The inbox panel's width in the wide arrangement, for a section `width` wide; absent when
    // the section is narrow and the panels are stacked.
    static std::optional<double> inboxPanelWidth(double width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildRecentInbox();

    void setMode(CaptureMode mode);
    void showMode();
    void showInbox();
    void updatePrimaryButton();
    void clearFields();
    QCoro::Task<> runPrimaryAction();

    app::AppState& state_;
    std::optional<std::string> projectID_;
    CaptureMode mode_ = CaptureMode::note;

    InboxListModel* inboxModel_;
    QBoxLayout* arrangement_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* inboxPanel_ = nullptr;
    QLabel* headerTitle_ = nullptr;
    QLabel* headerSubtitle_ = nullptr;
    QButtonGroup* modePicker_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* sourceURL_ = nullptr;
    QComboBox* projectPicker_ = nullptr;
    QWidget* projectRow_ = nullptr;
    QPlainTextEdit* content_ = nullptr;
    QWidget* helpBox_ = nullptr;
    QPushButton* primaryButton_ = nullptr;
    RowListView* inboxList_ = nullptr;
    QLabel* inboxEmpty_ = nullptr;
};

} // namespace qm::screens
