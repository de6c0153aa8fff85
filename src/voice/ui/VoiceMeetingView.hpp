#pragma once

// The screen of the "Voice + Meetings" section: dictation, meeting capture (optionally started
// by a detected meeting window), the cleaned transcript to edit, reformat and save into the
// workspace inbox, and the local drafts. Built anew each time the section is shown; its
// services end with it.

#include "voice/ui/VoiceMeetingController.hpp"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qm::app {
class AppState;
}

namespace qm::voice {

class VoiceMeetingView : public QWidget {
    Q_OBJECT

public:
    // The screen over the shared application state (its settings and its inbox capture).
    explicit VoiceMeetingView(app::AppState& state, QWidget* parent = nullptr);
    // The screen over a controller of the caller's (tests); takes ownership.
    explicit VoiceMeetingView(std::unique_ptr<VoiceMeetingController> controller,
                              QWidget* parent = nullptr);
    ~VoiceMeetingView() override;

    VoiceMeetingController& controller() const { return *controller_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildRecordingPanel();
    QWidget* buildMeetingPanel();
    QWidget* buildTranscriptPanel();
    QWidget* buildDraftsPanel();
    void refresh();
    void replaceEditorText(const QString& text);
    void showDrafts();

    std::unique_ptr<VoiceMeetingController> controller_;
    bool refreshing_ = false;
    bool appeared_ = false;
    std::vector<VoiceCaptureDraft> shownDrafts_;

    QButtonGroup* modeGroup_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QPushButton* captureButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* dictationIcon_ = nullptr;
    QLabel* dictationStatus_ = nullptr;
    QCheckBox* watchToggle_ = nullptr;
    QCheckBox* autoStartToggle_ = nullptr;
    QStackedWidget* detectionArea_ = nullptr;
    QLabel* detectionApp_ = nullptr;
    QLabel* detectionTitle_ = nullptr;
    QLabel* detectionConfidence_ = nullptr;
    QLabel* detectorStatus_ = nullptr;
    QPushButton* meetingButton_ = nullptr;
    QLabel* microphoneStatus_ = nullptr;
    QLabel* participantsStatus_ = nullptr;
    QLabel* permissionHint_ = nullptr;
    QPushButton* reformatButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* clearDraftsButton_ = nullptr;
    QStackedWidget* draftsArea_ = nullptr;
    QListWidget* draftsList_ = nullptr;
};

// The section's screen factory for the workspace window.
QWidget* buildVoiceMeetingScreen(app::AppState& state, QWidget* parent);

} // namespace qm::voice
