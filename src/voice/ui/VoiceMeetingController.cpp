/*
 * Runs a capture from start to stored text. The services' signals bring live text, which is merged
 * for a meeting, formatted and announced through changed(); stopping reads the final texts and
 * files a local draft, and saving sends the editable text to the inbox. The meeting flag decides
 * merging, format and source type, while a second flag tells whether the system-audio text belongs
 * to the current capture. Detector polls can begin a capture too, through the same beginCapture()
 * as the buttons.
 */
#include "voice/ui/VoiceMeetingController.hpp"

#include "platform/text/Unicode.hpp"
#include "state/Settings.hpp"
#include "voice/ui/VoiceCaptureDraftStore.hpp"

#include <QPointer>

namespace qm::voice {
namespace {

bool isBlank(const std::string& text) {
    return text::trimmed(text).empty();
}

// The drafts store this word and loadDraft() compares it with "MEETING", so the two places must
// agree.
const char* sourceTypeOf(bool meeting) {
    return meeting ? "MEETING" : "DICTATION";
}

} // namespace

const std::vector<std::string>& meetingApps() {
    static const std::vector<std::string> names{
        "Zoom",    "Microsoft Teams", "Teams",       "Google Chrome", "Safari",
        "Arc",     "Firefox",         "Webex",       "FaceTime",      "Slack",
        "Discord", "Whereby",         "RingCentral", "GoToMeeting"};
    return names;
}

VoiceMeetingController::Services VoiceMeetingController::defaultServices() {
    // One model in memory for both services; each stream decodes with a decoder of its own.
    SpeechCaptureService::Options options;
    // Copying the options copies the shared pointer, so both services hold the same recognizer.
    options.recognizer = std::make_shared<speech::SpeechRecognizer>("en-US");
    return {std::make_unique<SpeechDictationService>(options, std::chrono::milliseconds(45'000)),
            std::make_unique<SystemAudioMeetingTranscriptionService>(options),
            std::make_unique<MeetingAutoDetector>()};
}

VoiceMeetingController::VoiceMeetingController(app::Settings& settings,
                                               std::shared_ptr<TranscriptSaver> saver,
                                               Services services, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , saver_(std::move(saver))
    , services_(std::move(services)) {
    autoWatchMeetings_ = settings_.flag(autoWatchMeetingsKey).value_or(false);
    autoStartMeetings_ = settings_.flag(autoStartMeetingsKey).value_or(false);
    connect(services_.dictation.get(), &SpeechCaptureService::liveTranscriptChanged, this,
            &VoiceMeetingController::onDictationTranscript);
    connect(services_.systemAudio.get(), &SpeechCaptureService::liveTranscriptChanged, this,
            &VoiceMeetingController::onSystemAudioTranscript);
    connect(services_.detector.get(), &MeetingAutoDetector::polled, this,
            &VoiceMeetingController::onMeetingPoll);
}

// The detector stops before the captures, so a poll gets no chance to begin a new one in between.
VoiceMeetingController::~VoiceMeetingController() {
    // The screen's services end with it: no capture or watch outlives the screen.
    services_.detector->stop();
    services_.dictation->cancel();
    services_.systemAudio->stop();
}

// A service that is still requesting permission does not count as capturing; onMeetingPoll() tests
// for that itself.
bool VoiceMeetingController::isCapturing() const {
    return dictation().state().kind == DictationState::Kind::listening ||
           systemAudio().state().kind == DictationState::Kind::listening;
}

// Falls back to the raw transcript when the formatted one is blank, so saving and reformatting
// still have a text after the editor was emptied.
std::string VoiceMeetingController::currentEditableTranscript() const {
    return isBlank(formattedTranscript_) ? transcript_ : formattedTranscript_;
}

// The user's title wins. Without one, a dictation is a "Dictated note", and a meeting takes the
// detected window title before the general name.
std::string VoiceMeetingController::resolvedTitle() const {
    if (!isBlank(title_)) {
        return title_;
    }
    if (!isMeetingCapture_) {
        return "Dictated note";
    }
    if (!isBlank(currentMeetingTitle_)) {
        return currentMeetingTitle_;
    }
    return "Meeting transcript";
}

std::string
VoiceMeetingController::combinedMeetingTranscript(const std::string& ownVoice,
                                                  const std::string& otherParticipants) {
    // Both sides are trimmed first, so a side holding only spaces gets no heading: "hi" and " "
    // give "You:\nhi".
    const std::string own = text::trimmed(ownVoice);
    const std::string other = text::trimmed(otherParticipants);
    if (!own.empty() && !other.empty()) {
        return "You:\n" + own + "\n\nOther participants:\n" + other;
    }
    if (!own.empty()) {
        return "You:\n" + own;
    }
    if (!other.empty()) {
        return "Other participants:\n" + other;
    }
    return {};
}

std::string VoiceMeetingController::otherParticipantsText() const {
    return systemAudioIsThisCapture_ ? systemAudio().liveTranscript() : std::string();
}

void VoiceMeetingController::appeared() {
    localDrafts_ = loadAllDrafts(settings_);
    emit changed();
    if (autoWatchMeetings_) {
        startMeetingWatch();
    }
}

// Blank text is ignored, so the emptying done by the service's cancel() does not wipe the
// transcript on the screen.
void VoiceMeetingController::onDictationTranscript() {
    const std::string& live = dictation().liveTranscript();
    if (isBlank(live)) {
        return;
    }
    lastNonEmptyLiveTranscript_ = live;
    updateLiveTranscript();
}

void VoiceMeetingController::onSystemAudioTranscript() {
    if (isBlank(systemAudio().liveTranscript()) || !systemAudioIsThisCapture_) {
        return;
    }
    updateLiveTranscript();
}

// Builds both texts anew from the services' whole live texts instead of appending, so a segment
// revised by the recogniser replaces its earlier wording. The formatted text is overwritten as
// well.
void VoiceMeetingController::updateLiveTranscript() {
    const std::string& own = dictation().liveTranscript();
    const std::string text =
        isMeetingCapture_ ? combinedMeetingTranscript(own, otherParticipantsText()) : own;
    if (isBlank(text)) {
        return;
    }
    transcript_ = text;
    formattedTranscript_ =
        formatter_.format(text, isMeetingCapture_ ? CompanionTextMode::meeting : mode_);
    emit changed();
}

void VoiceMeetingController::toggleRecording(bool meeting,
                                             std::optional<std::string> detectedTitle) {
    // While something is being captured, either button ends it; the arguments then matter only for
    // the format.
    if (isCapturing()) {
        std::string own = dictation().stop().text;
        // Both services are stopped whatever the kind of capture, and the system text is used only
        // if it belongs to this one.
        const std::string systemText = systemAudio().stop().text;
        const std::string other = systemAudioIsThisCapture_ ? systemText : std::string();
        // Reported at each stop made here, also for captures that the user began.
        autoStartGate_.userStoppedAutoStartedCapture();
        if (isBlank(own)) {
            own = lastNonEmptyLiveTranscript_;
        }
        const std::string raw = isMeetingCapture_ ? combinedMeetingTranscript(own, other) : own;
        const auto formatMode = meeting || isMeetingCapture_ ? CompanionTextMode::meeting : mode_;
        transcript_ = raw;
        formattedTranscript_ = formatter_.format(raw, formatMode);
        saveLocalDraft(raw, formattedTranscript_);
        emit changed();
        return;
    }
    autoStartGate_.userStartedCapture();
    beginCapture(meeting, std::move(detectedTitle));
}

void VoiceMeetingController::beginCapture(bool meeting, std::optional<std::string> detectedTitle) {
    // The flags are set before the services start, because the transcript handlers read them to
    // decide how incoming text is merged.
    isMeetingCapture_ = meeting;
    systemAudioIsThisCapture_ = meeting;
    currentMeetingTitle_ = detectedTitle.value_or(std::string());
    // Only a blank title is filled in; one typed by the user stays.
    if (meeting && isBlank(title_)) {
        title_ = !isBlank(currentMeetingTitle_) ? currentMeetingTitle_ : "Meeting transcript";
    }
    emit changed();
    // The task is not awaited: it runs up to its first suspension here and reports the outcome
    // through changed().
    startCapture(meeting);
}

QCoro::Task<> VoiceMeetingController::startCapture(bool meeting) {
    // The controller may be destroyed while the services are starting, so it is tested again
    // before the signal.
    const QPointer<VoiceMeetingController> self(this);
    if (meeting) {
        // Both starts are under way before the first is awaited, so the system audio does not wait
        // for the microphone.
        auto own = dictation().start("en-US");
        auto others = systemAudio().start("en-US");
        co_await own;
        co_await others;
    } else {
        auto own = dictation().start("en-US");
        co_await own;
    }
    if (self) {
        emit changed();
    }
}

void VoiceMeetingController::saveLocalDraft(const std::string& rawText,
                                            const std::string& formattedText) {
    // A capture in which nothing was recognised leaves no draft.
    if (isBlank(rawText) && isBlank(formattedText)) {
        return;
    }
    insertNewestDraft(localDrafts_,
                      VoiceCaptureDraft{
                          .id = vault::Uuid::random(),
                          .title = resolvedTitle(),
                          .rawText = rawText,
                          .formattedText = isBlank(formattedText) ? rawText : formattedText,
                          .sourceType = sourceTypeOf(isMeetingCapture_),
                          .createdAt = time::LocalDate::now(),
                      });
    saveAllDrafts(settings_, localDrafts_);
}

QCoro::Task<> VoiceMeetingController::saveToQuillmere() {
    if (isSaving_) {
        co_return;
    }
    const QPointer<VoiceMeetingController> self(this);
    const std::string content = currentEditableTranscript();
    // The local copy keeps the saver alive while it works, even if the controller goes in the
    // meantime.
    const auto saver = saver_;
    isSaving_ = true;
    emit changed();
    auto saving = saver->save(resolvedTitle(), content, sourceTypeOf(isMeetingCapture_));
    const bool saved = co_await saving;
    // No member may be touched after the wait until this has passed.
    if (!self) {
        co_return;
    }
    isSaving_ = false;
    emit changed();
    // A failed save keeps what the user dictated in the editor, so nothing is lost; the
    // application state shows the failure.
    if (!saved) {
        co_return;
    }
    // The draft filed when the capture stopped stays in the local list after a successful save.
    title_.clear();
    transcript_.clear();
    formattedTranscript_.clear();
    lastNonEmptyLiveTranscript_.clear();
    isMeetingCapture_ = false;
    emit changed();
}

// Formats the editor's text, not the raw one, so the user's corrections are kept; the raw
// transcript does not change.
void VoiceMeetingController::reformat() {
    formattedTranscript_ = formatter_.format(
        currentEditableTranscript(), isMeetingCapture_ ? CompanionTextMode::meeting : mode_);
    emit changed();
}

// Leaves the title and the local drafts alone. The system audio is not stopped here; the view
// disables its Clear button during a capture.
void VoiceMeetingController::clear() {
    dictation().cancel();
    transcript_.clear();
    formattedTranscript_.clear();
    lastNonEmptyLiveTranscript_.clear();
    isMeetingCapture_ = false;
    emit changed();
}

void VoiceMeetingController::loadDraft(const VoiceCaptureDraft& draft) {
    title_ = draft.title;
    transcript_ = draft.rawText;
    formattedTranscript_ = draft.formattedText;
    lastNonEmptyLiveTranscript_ = draft.rawText;
    isMeetingCapture_ = draft.sourceType == "MEETING";
    // The draft's text already holds its own other participants; the system-audio service's
    // text belongs to another capture.
    systemAudioIsThisCapture_ = false;
    emit changed();
}

void VoiceMeetingController::clearDrafts() {
    localDrafts_.clear();
    saveAllDrafts(settings_, localDrafts_);
    emit changed();
}

void VoiceMeetingController::setAutoWatchMeetings(bool on) {
    if (on == autoWatchMeetings_) {
        return;
    }
    autoWatchMeetings_ = on;
    settings_.setFlag(autoWatchMeetingsKey, on);
    if (on) {
        startMeetingWatch();
    } else {
        // Automatic starts depend on the detector's polls, so they are switched off, and stored as
        // off, together with the watch.
        setAutoStartMeetings(false);
        meetingDetector().stop();
    }
    emit changed();
}

void VoiceMeetingController::setAutoStartMeetings(bool on) {
    if (on == autoStartMeetings_) {
        return;
    }
    autoStartMeetings_ = on;
    settings_.setFlag(autoStartMeetingsKey, on);
    emit changed();
}

void VoiceMeetingController::startMeetingWatch() {
    // Detections are acted on in onMeetingPoll, which sees every poll (with or without one).
    meetingDetector().start(meetingApps(), {});
}

void VoiceMeetingController::onMeetingPoll() {
    const auto starting = [](const DictationState& state) {
        return state.kind == DictationState::Kind::requestingPermission;
    };
    // A capture still being started is not listening yet; without the last two tests the next poll
    // could begin a second one.
    const bool mayStart = autoStartMeetings_ && !isCapturing() && !starting(dictation().state()) &&
                          !starting(systemAudio().state());
    const auto& detection = meetingDetector().currentDetection();
    // The gate is told of polls even when no start is allowed, so it can follow which windows are
    // still there.
    if (autoStartGate_.onPoll(detection, meetingDetector().windowsOnScreen(), mayStart)) {
        // Goes past toggleRecording(), so the gate is not told that the user started this capture.
        // Reading the title relies on the gate agreeing only when there is a detection.
        beginCapture(true, detection->windowTitle);
    }
}

} // namespace qm::voice
