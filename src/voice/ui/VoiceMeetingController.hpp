#pragma once

// What the Voice + Meetings screen holds and does, apart from its widgets: the three services,
// the capture title, the raw and formatted transcripts, the local drafts, the format mode, the
// two meeting toggles, and the capture, save, reformat, clear, draft and watch actions. Lives on
// the GUI thread; the view binds its widgets to it.
//
// Beyond the plain flow: one save at a time; a save to the inbox that fails keeps the editor's
// text and title; the system-audio text is merged only into the meeting capture it belongs to
// (never into a loaded draft); and a capture that a detection started and the user stopped is
// not started again by the same meeting window until that window has gone.

#include "voice/CompanionTextFormatter.hpp"
#include "voice/MeetingAutoStartGate.hpp"
#include "voice/VoiceCaptureDraft.hpp"
#include "voice/services/MeetingAutoDetector.hpp"
#include "voice/services/SpeechDictationService.hpp"
#include "voice/services/SystemAudioMeetingTranscriptionService.hpp"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::app {
class Settings;
}

namespace qm::voice {

// Sends a transcript to the workspace inbox; true when it was saved.
class TranscriptSaver {
public:
    virtual ~TranscriptSaver() = default;
    virtual QCoro::Task<bool> save(std::string title, std::string content,
                                   std::string sourceType) = 0;
};

inline constexpr std::string_view autoWatchMeetingsKey = "QuillmereCompanion.autoWatchMeetings";
inline constexpr std::string_view autoStartMeetingsKey = "QuillmereCompanion.autoStartMeetings";

// The meeting application names handed to the detector.
const std::vector<std::string>& meetingApps();

class VoiceMeetingController : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::unique_ptr<SpeechDictationService> dictation;
        std::unique_ptr<SystemAudioMeetingTranscriptionService> systemAudio;
        std::unique_ptr<MeetingAutoDetector> detector;
    };
    static Services defaultServices();

    VoiceMeetingController(app::Settings& settings, std::shared_ptr<TranscriptSaver> saver,
                           Services services, QObject* parent = nullptr);
    ~VoiceMeetingController() override;

    SpeechDictationService& dictation() const { return *services_.dictation; }
    SystemAudioMeetingTranscriptionService& systemAudio() const { return *services_.systemAudio; }
    MeetingAutoDetector& meetingDetector() const { return *services_.detector; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& transcript() const { return transcript_; }
    const std::string& formattedTranscript() const { return formattedTranscript_; }
    // The editor's own edits.
    void setFormattedTranscript(std::string text) { formattedTranscript_ = std::move(text); }
    const std::string& lastNonEmptyLiveTranscript() const { return lastNonEmptyLiveTranscript_; }
    const std::vector<VoiceCaptureDraft>& localDrafts() const { return localDrafts_; }
    CompanionTextMode mode() const { return mode_; }
    void setMode(CompanionTextMode mode) { mode_ = mode; }
    bool autoWatchMeetings() const { return autoWatchMeetings_; }
    bool autoStartMeetings() const { return autoStartMeetings_; }
    const std::string& currentMeetingTitle() const { return currentMeetingTitle_; }
    bool isMeetingCapture() const { return isMeetingCapture_; }
    // A "Save to Quillmere" is under way: its button stays disabled until it returns, so two
    // quick presses post once.
    bool isSaving() const { return isSaving_; }

    bool isCapturing() const;
    std::string currentEditableTranscript() const;
    std::string resolvedTitle() const;

    // The screen appeared: drafts loaded, the watch started when it is on.
    void appeared();
    void toggleRecording(bool meeting, std::optional<std::string> detectedTitle);
    // "Save to Quillmere"; the task ends when the save has returned. Does nothing while an
    // earlier save is under way.
    QCoro::Task<> saveToQuillmere();
    void reformat();
    void clear();
    void loadDraft(const VoiceCaptureDraft& draft);
    void clearDrafts();
    void setAutoWatchMeetings(bool on);
    void setAutoStartMeetings(bool on);

    static std::string combinedMeetingTranscript(const std::string& ownVoice,
                                                 const std::string& otherParticipants);

signals:
    // The title, the transcripts, the meeting flag or the drafts changed.
    void changed();

private:
    void onDictationTranscript();
    void onSystemAudioTranscript();
    void updateLiveTranscript();
    void saveLocalDraft(const std::string& rawText, const std::string& formattedText);
    void startMeetingWatch();
    void onMeetingPoll();
    void beginCapture(bool meeting, std::optional<std::string> detectedTitle);
    QCoro::Task<> startCapture(bool meeting);
    std::string otherParticipantsText() const;

    app::Settings& settings_;
    std::shared_ptr<TranscriptSaver> saver_;
    Services services_;
    CompanionTextFormatter formatter_;
    MeetingAutoStartGate autoStartGate_;

    std::string title_;
    std::string transcript_;
    std::string formattedTranscript_;
    std::string lastNonEmptyLiveTranscript_;
    std::vector<VoiceCaptureDraft> localDrafts_;
    CompanionTextMode mode_ = CompanionTextMode::automatic;
    bool autoWatchMeetings_ = false;
    bool autoStartMeetings_ = false;
    std::string currentMeetingTitle_;
    bool isMeetingCapture_ = false;
    bool isSaving_ = false;
    // The system-audio text is this capture's: set by a meeting start, cleared by a dictation
    // start and by a loaded draft (whose text already holds its own other participants).
    bool systemAudioIsThisCapture_ = false;
};

} // namespace qm::voice
