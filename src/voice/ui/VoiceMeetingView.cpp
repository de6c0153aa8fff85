/*
 * Builds the voice screen once and then redraws it from the controller's state. Widget signals
 * call the controller; its changes and those of the services come back to refresh(), which reads
 * everything afresh and writes it into the widgets. While it does so a flag is set, so that
 * filling the editor is not taken for typing. Showing the view for the first time loads the drafts
 * and starts the watch, and destroying it cuts the signals before the controller goes.
 */
#include "voice/ui/VoiceMeetingView.hpp"

#include "look/ButtonStyles.hpp"
#include "look/DateText.hpp"
#include "look/HeaderBlock.hpp"
#include "look/Palette.hpp"
#include "look/PanelStyle.hpp"
#include "look/RoundedCard.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "state/AppState.hpp"
#include "voice/ui/AppStateTranscriptSaver.hpp"
#include "voice/ui/DraftRowDelegate.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qm::voice {
namespace {

using look::TextStyle;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A string view need not end in a null character, so its length is passed along.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

QLabel* headline(const QString& text, QWidget* parent) {
    return look::plainLabel(text, look::textFont(TextStyle::headline), parent);
}

QWidget* column(int spacing, QWidget* parent = nullptr) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return widget;
}

// The cast holds only for widgets made by column(), which have a vertical layout.
QVBoxLayout* columnOf(QWidget* widget) {
    return static_cast<QVBoxLayout*>(widget->layout());
}

void setIcon(QLabel& label, std::string_view symbol, const QColor& tint) {
    // Drawn for the label's own pixel ratio, so the symbol stays sharp on a scaled display.
    label.setPixmap(look::symbolPixmap(symbol, 14, tint, label.devicePixelRatioF()));
}

// A symbol and a text in one row, as a label with an icon.
QWidget* iconRow(QLabel*& icon, QLabel*& text, const QFont& font, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The caller's two pointers are set here, so they can be used only once this function has
    // returned.
    icon = new QLabel(row);
    text = look::plainLabel(QString(), font, row);
    text->setWordWrap(true);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(text, 1);
    return row;
}

// A UUID-keyed row of the drafts list.
constexpr int draftIdRole = Qt::UserRole + 1;

QString draftDate(const VoiceCaptureDraft& draft) {
    return look::abbreviatedDateTime(look::localDateTime(draft.createdAt));
}

} // namespace

// Sets up the working screen: the state's settings, a saver that sends to that state, and the
// default services.
VoiceMeetingView::VoiceMeetingView(app::AppState& state, QWidget* parent)
    : VoiceMeetingView(std::make_unique<VoiceMeetingController>(
                           state.settings(), std::make_shared<AppStateTranscriptSaver>(state),
                           VoiceMeetingController::defaultServices()),
                       parent) {}

// Takes a finished controller, so the screen can also run with other services or another saver.
// The view owns it from here on.
VoiceMeetingView::VoiceMeetingView(std::unique_ptr<VoiceMeetingController> controller,
                                   QWidget* parent)
    : QWidget(parent)
    , controller_(std::move(controller)) {
    // The widgets must exist before the first signal can arrive, because refresh() uses them
    // without testing for null.
    build();
    auto& c = *controller_;
    connect(&c, &VoiceMeetingController::changed, this, &VoiceMeetingView::refresh);
    // The casts give both services their common base type, so one loop can connect the signals
    // they share.
    for (SpeechCaptureService* service : {static_cast<SpeechCaptureService*>(&c.dictation()),
                                          static_cast<SpeechCaptureService*>(&c.systemAudio())}) {
        connect(service, &SpeechCaptureService::stateChanged, this, &VoiceMeetingView::refresh);
        connect(service, &SpeechCaptureService::liveTranscriptChanged, this,
                &VoiceMeetingView::refresh);
    }
    connect(&c.systemAudio(), &SystemAudioMeetingTranscriptionService::permissionHintChanged, this,
            &VoiceMeetingView::refresh);
    connect(&c.meetingDetector(), &MeetingAutoDetector::currentDetectionChanged, this,
            &VoiceMeetingView::refresh);
    connect(&c.meetingDetector(), &MeetingAutoDetector::statusChanged, this,
            &VoiceMeetingView::refresh);
    // Many widgets are built without text; this first pass fills them from the controller.
    refresh();
}

VoiceMeetingView::~VoiceMeetingView() {
    // The services report their last changes as they stop: not to a screen half gone.
    auto& c = *controller_;
    for (QObject* sender : std::initializer_list<QObject*>{&c, &c.dictation(), &c.systemAudio(),
                                                           &c.meetingDetector()}) {
        // Removes just the connections that lead from this sender to the view; those between the
        // services and the controller stay.
        QObject::disconnect(sender, nullptr, this, nullptr);
    }
    // Done by hand so that the services end while the view's widgets still exist; the base class
    // deletes those later.
    controller_.reset();
}

void VoiceMeetingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after being hidden or when its window is restored. Drafts are loaded
    // and the watch is started just the first time.
    if (!appeared_) {
        appeared_ = true;
        controller_->appeared();
    }
}

void VoiceMeetingView::build() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look::quillPaper());
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The page follows the width of the view, so the panels stretch and their labels wrap instead
    // of being cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    // The page lies over the view's own background, so it needs the same colour.
    page->setPalette(palette);
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);
    stack->setAlignment(Qt::AlignTop);
    stack->addWidget(new look::HeaderBlock(
        QStringLiteral("Voice and meetings"),
        QStringLiteral("Dictate notes, capture meeting transcripts, clean the text, then save "
                       "it into the Quillmere inbox."),
        page));

    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    auto* recording = look::panelStyle(buildRecordingPanel(), page);
    recording->setMinimumWidth(360);
    auto* meeting = look::panelStyle(buildMeetingPanel(), page);
    meeting->setMinimumWidth(360);
    // Equal stretch gives both cards the same share of the width; the top alignment leaves each at
    // its own height.
    cards->addWidget(recording, 1, Qt::AlignTop);
    cards->addWidget(meeting, 1, Qt::AlignTop);
    stack->addLayout(cards);
    stack->addWidget(look::panelStyle(buildTranscriptPanel(), page));
    stack->addWidget(look::panelStyle(buildDraftsPanel(), page));
    // Set last, when the page has its layout: a scroll area does not show contents whose layout is
    // added afterwards.
    scroll->setWidget(page);
}

QWidget* VoiceMeetingView::buildRecordingPanel() {
    auto* panel = column(14);
    auto* layout = columnOf(panel);
    layout->addWidget(headline(QStringLiteral("Dictation"), panel));

    auto* picker = new QWidget(panel);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    pickerRow->addWidget(
        look::plainLabel(QStringLiteral("Format"), look::textFont(TextStyle::body), picker));
    pickerRow->addSpacing(8);
    modeGroup_ = new QButtonGroup(picker);
    modeGroup_->setExclusive(true);
    const auto count = static_cast<int>(allCompanionTextModes.size());
    for (int index = 0; index < count; ++index) {
        const auto mode = allCompanionTextModes.at(static_cast<std::size_t>(index));
        auto* segment = new QPushButton(qs(json::rawValue(mode)), picker);
        look::makeSegment(*segment, look::segmentPosition(index, count));
        segment->setObjectName(QStringLiteral("mode") + qs(json::rawValue(mode)));
        // The button's id is its index in allCompanionTextModes. The click handler turns it back
        // into a mode through that list, while refresh() finds the button by the mode's enum
        // value, so the list must stay in enum order.
        modeGroup_->addButton(segment, index);
        pickerRow->addWidget(segment);
    }
    pickerRow->addStretch(1);
    // Sent for clicks, not when refresh() checks a button, so showing the mode does not set it
    // again.
    connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        controller_->setMode(allCompanionTextModes.at(static_cast<std::size_t>(id)));
    });
    layout->addWidget(picker);

    titleField_ = new QLineEdit(panel);
    titleField_->setPlaceholderText(QStringLiteral("Capture title"));
    titleField_->setObjectName(QStringLiteral("captureTitle"));
    // textEdited reports the user's typing but not setText(), so a title written by refresh() does
    // not come back as an edit. Setting the title sends no changed() either.
    connect(titleField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_->setTitle(text.toStdString()); });
    layout->addWidget(titleField_);

    auto* buttons = new QWidget(panel);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    captureButton_ = new QPushButton(buttons);
    captureButton_->setObjectName(QStringLiteral("captureButton"));
    captureButton_->setDefault(true);
    look::makeProminent(*captureButton_);
    // Starts a dictation when nothing runs; otherwise it ends the running capture, and a meeting
    // is still formatted and filed as one.
    connect(captureButton_, &QPushButton::clicked, this,
            [this] { controller_->toggleRecording(false, std::nullopt); });
    clearButton_ = new QPushButton(look::symbolIcon("trash"), QStringLiteral("Clear"), buttons);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    connect(clearButton_, &QPushButton::clicked, this, [this] { controller_->clear(); });
    buttonRow->addWidget(captureButton_);
    buttonRow->addWidget(clearButton_);
    buttonRow->addStretch(1);
    layout->addWidget(buttons);

    layout->addWidget(
        iconRow(dictationIcon_, dictationStatus_, look::textFont(TextStyle::body), panel));
    // The label exists only after iconRow() has filled in the pointer, so it is named afterwards.
    dictationStatus_->setObjectName(QStringLiteral("dictationStatus"));
    return panel;
}

QWidget* VoiceMeetingView::buildMeetingPanel() {
    auto* panel = column(14);
    auto* layout = columnOf(panel);
    layout->addWidget(headline(QStringLiteral("Meetings"), panel));
    watchToggle_ = new QCheckBox(QStringLiteral("Watch for meeting windows"), panel);
    watchToggle_->setObjectName(QStringLiteral("watchToggle"));
    // clicked, unlike toggled, is not sent by setChecked(), so refresh() can set the box without
    // switching the watch.
    connect(watchToggle_, &QCheckBox::clicked, this,
            [this](bool on) { controller_->setAutoWatchMeetings(on); });
    autoStartToggle_ =
        new QCheckBox(QStringLiteral("Start recording when a real meeting is detected"), panel);
    autoStartToggle_->setObjectName(QStringLiteral("autoStartToggle"));
    connect(autoStartToggle_, &QCheckBox::clicked, this,
            [this](bool on) { controller_->setAutoStartMeetings(on); });
    layout->addWidget(watchToggle_);
    layout->addWidget(autoStartToggle_);

    detectionArea_ = new QStackedWidget(panel);
    detectorStatus_ = look::plainLabel(QString(), look::textFont(TextStyle::body),
                                       look::secondaryText(), detectionArea_);
    detectorStatus_->setObjectName(QStringLiteral("detectorStatus"));
    detectorStatus_->setWordWrap(true);
    // The first page, index 0, is the detector's status and the second, index 1, the detected
    // meeting. refresh() picks them by number, so the order of the two additions matters.
    detectionArea_->addWidget(detectorStatus_);
    QColor tint = look::quillGreen();
    tint.setAlphaF(0.08F);
    auto* box = new look::RoundedCard(look::CardLook{tint, 10, std::nullopt}, detectionArea_);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(10, 10, 10, 10);
    boxColumn->setSpacing(6);
    detectionApp_ =
        look::plainLabel(QString(), look::textFont(TextStyle::subheadline, QFont::DemiBold), box);
    detectionTitle_ =
        look::plainLabel(QString(), look::textFont(TextStyle::caption), look::secondaryText(), box);
    detectionTitle_->setWordWrap(true);
    // Room for two lines of the window title; a longer one is cut off there and does not push the
    // card taller.
    detectionTitle_->setMaximumHeight(2 * detectionTitle_->fontMetrics().lineSpacing());
    detectionConfidence_ = look::plainLabel(
        QString(), look::textFont(TextStyle::caption, QFont::DemiBold), look::quillGreen(), box);
    detectionConfidence_->setObjectName(QStringLiteral("detectionConfidence"));
    boxColumn->addWidget(detectionApp_);
    boxColumn->addWidget(detectionTitle_);
    boxColumn->addWidget(detectionConfidence_);
    detectionArea_->addWidget(box);
    // The vertical policy lets the area shrink but not grow past its size hint, so spare height
    // does not stretch the card.
    detectionArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    layout->addWidget(detectionArea_);

    meetingButton_ = new QPushButton(panel);
    meetingButton_->setObjectName(QStringLiteral("meetingButton"));
    connect(meetingButton_, &QPushButton::clicked, this, [this] {
        // The detection is read at the moment of the click. Without one, no title is passed and
        // the controller falls back to its general meeting name.
        const auto& detection = controller_->meetingDetector().currentDetection();
        controller_->toggleRecording(true, detection ? std::optional(detection->windowTitle)
                                                     : std::nullopt);
    });
    layout->addWidget(meetingButton_, 0, Qt::AlignLeft);

    auto* statuses = column(4, panel);
    // These two icons do not change with the state, so they are set once below and no member keeps
    // them; their rows own them.
    QLabel* micIcon = nullptr;
    QLabel* speakerIcon = nullptr;
    const QFont caption = look::textFont(TextStyle::caption);
    columnOf(statuses)->addWidget(iconRow(micIcon, microphoneStatus_, caption, statuses));
    columnOf(statuses)->addWidget(iconRow(speakerIcon, participantsStatus_, caption, statuses));
    setIcon(*micIcon, "mic", look::symbolInk());
    setIcon(*speakerIcon, "speaker.wave.2", look::symbolInk());
    permissionHint_ = look::plainLabel(QString(), caption, look::secondaryText(), statuses);
    permissionHint_->setObjectName(QStringLiteral("permissionHint"));
    permissionHint_->setWordWrap(true);
    columnOf(statuses)->addWidget(permissionHint_);
    layout->addWidget(statuses);

    auto* note = look::plainLabel(
        QStringLiteral("Meeting capture uses microphone plus Linux system audio. For browser "
                       "calls, leave the meeting tab/window visible so detection can see it."),
        caption, look::secondaryText(), panel);
    note->setWordWrap(true);
    layout->addWidget(note);
    return panel;
}

QWidget* VoiceMeetingView::buildTranscriptPanel() {
    auto* panel = column(12);
    auto* layout = columnOf(panel);
    auto* header = new QHBoxLayout();
    header->addWidget(headline(QStringLiteral("Transcript"), panel));
    header->addStretch(1);
    reformatButton_ = new QPushButton(QStringLiteral("Reformat"), panel);
    reformatButton_->setObjectName(QStringLiteral("reformatButton"));
    connect(reformatButton_, &QPushButton::clicked, this, [this] { controller_->reformat(); });
    saveButton_ = new QPushButton(QStringLiteral("Save to Quillmere"), panel);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    look::makeProminent(*saveButton_);
    // The returned task is dropped and the save runs on by itself; the button learns of its
    // beginning and end through changed().
    connect(saveButton_, &QPushButton::clicked, this, [this] { controller_->saveToQuillmere(); });
    header->addWidget(reformatButton_);
    header->addWidget(saveButton_);
    layout->addLayout(header);

    editor_ = new QPlainTextEdit(panel);
    editor_->setObjectName(QStringLiteral("transcriptEditor"));
    editor_->setFont(look::textFont(TextStyle::body));
    editor_->setMinimumHeight(320);
    editor_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: white; border: 1px solid rgba(0, 0, 0, 20); "
                       "border-radius: 12px; padding: 6px; }"));
    // textChanged is sent for text set by the program too. Without the flag, a live update would
    // be handed back to the controller as if the user had typed it.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) {
            controller_->setFormattedTranscript(editor_->toPlainText().toStdString());
            // Storing the text sends no signal, so the view refreshes itself. Reformat and Save
            // are enabled or disabled as the text gains or loses its content.
            refresh();
        }
    });
    layout->addWidget(editor_);
    return panel;
}

QWidget* VoiceMeetingView::buildDraftsPanel() {
    auto* panel = column(12);
    auto* layout = columnOf(panel);
    auto* header = new QHBoxLayout();
    header->addWidget(headline(QStringLiteral("Local drafts"), panel));
    header->addStretch(1);
    clearDraftsButton_ = new QPushButton(QStringLiteral("Clear drafts"), panel);
    clearDraftsButton_->setObjectName(QStringLiteral("clearDraftsButton"));
    connect(clearDraftsButton_, &QPushButton::clicked, this,
            [this] { controller_->clearDrafts(); });
    header->addWidget(clearDraftsButton_);
    layout->addLayout(header);

    draftsArea_ = new QStackedWidget(panel);
    auto* empty = look::plainLabel(
        QStringLiteral("Stopped dictations and meetings appear here until you clear them."),
        look::textFont(TextStyle::body), look::secondaryText(), draftsArea_);
    empty->setWordWrap(true);
    // Index 0 is the note for an empty list and index 1 the list itself, as refresh() expects.
    draftsArea_->addWidget(empty);
    draftsList_ = new QListWidget(draftsArea_);
    draftsList_->setObjectName(QStringLiteral("draftsList"));
    draftsList_->setAccessibleName(QStringLiteral("Local drafts"));
    draftsList_->setSpacing(4);
    // Holds because the delegate's height does not depend on the draft. showDrafts() relies on it
    // as well when it measures the first row for them all.
    draftsList_->setUniformItemSizes(true);
    // The list does not take ownership of a delegate, so it is made the delegate's parent to have
    // it deleted.
    draftsList_->setItemDelegate(new DraftRowDelegate(draftsList_));
    // Every row shows: the page scrolls, not the list, and a row is never wider than the list.
    draftsList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    draftsList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    draftsList_->setFrameShape(QFrame::NoFrame);
    draftsList_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    connect(draftsList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const auto id = item->data(draftIdRole).toString().toStdString();
        // The draft is looked up by its id and not by the row number, so the row need not match a
        // position in the controller's list. An id that is no longer there does nothing.
        for (const auto& draft : controller_->localDrafts()) {
            if (draft.id.string() == id) {
                // A copy, so the text being loaded does not depend on the controller's list while
                // the change is announced.
                const VoiceCaptureDraft chosen = draft;
                // Announces the change before it returns, and refresh() runs within that call; the
                // editor therefore holds the new text when the cursor is moved below.
                controller_->loadDraft(chosen);
                // Another text: it is read from its beginning.
                editor_->moveCursor(QTextCursor::Start);
                editor_->verticalScrollBar()->setValue(0);
                return;
            }
        }
    });
    draftsArea_->addWidget(draftsList_);
    draftsArea_->setMinimumHeight(60);
    layout->addWidget(draftsArea_);
    return panel;
}

// Writes the whole state into the widgets, whichever signal asked for it. Live text can call it
// often, so the title, the editor and the drafts are rewritten only where they differ.
void VoiceMeetingView::refresh() {
    refreshing_ = true;
    const auto& c = *controller_;
    const bool capturing = c.isCapturing();

    // Used as a button id, which is the mode's place in the list the buttons were made from.
    const auto modeIndex = static_cast<int>(c.mode());
    if (auto* button = modeGroup_->button(modeIndex); button != nullptr && !button->isChecked()) {
        button->setChecked(true);
    }
    // Setting the same text again would move the cursor to the end, which would disturb someone
    // typing in the middle of the title.
    if (titleField_->text().toStdString() != c.title()) {
        titleField_->setText(qs(c.title()));
    }
    captureButton_->setText(capturing ? QStringLiteral("Stop dictation")
                                      : QStringLiteral("Start dictation"));
    captureButton_->setIcon(look::symbolIcon(capturing ? "stop.circle.fill" : "mic.circle.fill",
                                             Qt::white, look::quillBlue()));
    // clear() cancels the dictation but not the system audio, so it is offered only when neither
    // is listening.
    clearButton_->setEnabled(!capturing);
    // Concerns the microphone alone, while capturing is also true when just the system audio is
    // listening.
    const bool listening = c.dictation().state().kind == DictationState::Kind::listening;
    dictationStatus_->setText(qs(statusText(c.dictation().state())));
    look::setTextColor(*dictationStatus_, listening ? look::quillBlue() : look::secondaryText());
    setIcon(*dictationIcon_, listening ? "waveform" : "info.circle",
            listening ? look::quillBlue() : look::secondaryText());

    watchToggle_->setChecked(c.autoWatchMeetings());
    autoStartToggle_->setChecked(c.autoStartMeetings());
    // Automatic starts need the watch; the controller switches them off when the watch is turned
    // off, and the box cannot be ticked until it is on again.
    autoStartToggle_->setEnabled(c.autoWatchMeetings());
    if (const auto& detection = c.meetingDetector().currentDetection()) {
        detectionApp_->setText(qs(detection->appName));
        detectionTitle_->setText(qs(detection->windowTitle));
        // The cast drops the fraction: a confidence of 0.756 is shown as 75%.
        detectionConfidence_->setText(
            QStringLiteral("Confidence %1%").arg(static_cast<int>(detection->confidence * 100)));
        detectionArea_->setCurrentIndex(1);
    } else {
        detectorStatus_->setText(qs(c.meetingDetector().status()));
        detectionArea_->setCurrentIndex(0);
    }
    // Both parts are needed: the meeting flag stays set after a capture has stopped, and loading a
    // meeting draft sets it without any capture.
    const bool meetingRunning = capturing && c.isMeetingCapture();
    meetingButton_->setText(meetingRunning ? QStringLiteral("Stop meeting capture")
                                           : QStringLiteral("Start meeting capture"));
    meetingButton_->setIcon(
        look::symbolIcon(meetingRunning ? "stop.circle.fill" : "video.badge.waveform"));
    microphoneStatus_->setText(QStringLiteral("Microphone: ") +
                               qs(statusText(c.dictation().state())));
    participantsStatus_->setText(QStringLiteral("Other participants: ") +
                                 qs(statusText(c.systemAudio().state())));
    permissionHint_->setText(qs(c.systemAudio().permissionHint()));

    // Asks for the text that would really be used, so a raw transcript is enough to enable the
    // buttons even when the editor is empty.
    const bool editable = !isBlank(qs(c.currentEditableTranscript()));
    reformatButton_->setEnabled(editable);
    // Saving waits until the microphone has stopped, since live text still replaces the transcript
    // until then, and until an earlier save has returned.
    saveButton_->setEnabled(editable && !listening && !c.isSaving());
    // After the user's own typing the two are equal, so the editor is left alone and keeps its
    // cursor and undo history.
    if (editor_->toPlainText().toStdString() != c.formattedTranscript()) {
        replaceEditorText(qs(c.formattedTranscript()));
    }

    clearDraftsButton_->setEnabled(!c.localDrafts().empty());
    // Rebuilding the rows loses the selection, so live text, which leaves the drafts as they are,
    // must not cause it.
    if (shownDrafts_ != c.localDrafts()) {
        // Copied before the call, because showDrafts() builds its rows from this copy.
        shownDrafts_ = c.localDrafts();
        showDrafts();
    }
    draftsArea_->setCurrentIndex(c.localDrafts().empty() ? 0 : 1);
    // Lowered at the very end, after the last widget is written; from here on a text change counts
    // as the user's.
    refreshing_ = false;
}

void VoiceMeetingView::replaceEditorText(const QString& text) {
    // A live update must not undo the reader's place: the cursor (and selection) and the
    // scroll position stay, and follow the end only where they were at the end.
    QTextCursor cursor = editor_->textCursor();
    const int length = static_cast<int>(editor_->toPlainText().size());
    // A selection that reaches the end does not count, since its anchor lies elsewhere. An empty
    // editor does count, with 0 equal to 0, so the first live text is followed.
    const bool cursorAtEnd = cursor.position() == length && cursor.anchor() == length;
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    QScrollBar& scroll = *editor_->verticalScrollBar();
    // Also true while the text is too short to scroll, so the view begins to follow once the text
    // outgrows it.
    const bool scrolledToEnd = scroll.value() == scroll.maximum();
    const int scrolled = scroll.value();

    // Resets the cursor and the scroll position, which is why they were read above. It also sends
    // textChanged, ignored because refresh() has raised its flag.
    editor_->setPlainText(text);
    const int newLength = static_cast<int>(text.size());
    cursor = editor_->textCursor();
    if (cursorAtEnd) {
        cursor.setPosition(newLength);
    } else {
        // The anchor is placed first and the position is then moved with the anchor kept, which
        // restores the selection and its direction. Both are limited to the new length: anchor 5
        // and position 12 in a text cut to 8 characters become 5 and 8.
        cursor.setPosition(std::min(anchor, newLength));
        cursor.setPosition(std::min(position, newLength), QTextCursor::KeepAnchor);
    }
    editor_->setTextCursor(cursor);
    // Comes after the cursor is set, because that may scroll to make it visible. The maximum is
    // read again, as the new text can have changed it.
    scroll.setValue(scrolledToEnd ? scroll.maximum() : scrolled);
}

void VoiceMeetingView::showDrafts() {
    draftsList_->clear();
    for (const auto& draft : shownDrafts_) {
        // Passing the list as the parent appends the item to it, so no separate call adds the row.
        // The title becomes the display role, which the delegate reads.
        auto* item = new QListWidgetItem(qs(draft.title), draftsList_);
        // Kept under a role of its own, next to the two the delegate reads, and used to find the
        // draft again when its row is clicked.
        item->setData(draftIdRole, qs(draft.id.string()));
        item->setData(DraftRowDelegate::dateRole, draftDate(draft));
        item->setData(DraftRowDelegate::textRole, qs(draft.formattedText));
        // The delegate paints the date and text itself, so a screen reader gets them here as one
        // sentence with the title. The text is limited to 200 characters to keep the announcement
        // short.
        item->setData(Qt::AccessibleTextRole, qs(draft.title) + QStringLiteral(", ") +
                                                  draftDate(draft) + QStringLiteral(", ") +
                                                  qs(draft.formattedText).left(200));
    }
    // Tall enough for every row, so the list itself never scrolls.
    const int rows = draftsList_->count();
    // The list puts its spacing around each item, so it counts twice per row. With a hint of 70
    // and the spacing of 4 a row takes 78 pixels, and three rows take 234.
    const int rowHeight =
        rows > 0 ? draftsList_->sizeHintForRow(0) + 2 * draftsList_->spacing() : 0;
    // An empty list gets no row height at all; refresh() shows the note in its place.
    draftsList_->setFixedHeight(rows * rowHeight + 2 * draftsList_->frameWidth());
}

// The parent owns the new view; with a null parent the caller has to delete it.
QWidget* buildVoiceMeetingScreen(app::AppState& state, QWidget* parent) {
    return new VoiceMeetingView(state, parent);
}

} // namespace qm::voice
