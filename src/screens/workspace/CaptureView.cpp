#include "screens/workspace/CaptureView.hpp"

#include "look/ButtonStyles.hpp"
#include "look/HeaderBlock.hpp"
#include "look/PageScroll.hpp"
#include "look/TextStyles.hpp"
#include "screens/workspace/DisplayText.hpp"
#include "screens/workspace/RowListView.hpp"
#include "screens/workspace/TextBlock.hpp"
#include "screens/workspace/Widgets.hpp"
#include "screens/workspace/WorkspaceLook.hpp"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <array>

namespace qm::screens {

namespace {

struct ModeTexts {
    CaptureMode mode;
    std::string_view rawValue;
    const char* segment;
    const char* title;
    const char* subtitle;
    const char* linkPrompt;
    const char* primaryButton;
};

// The rows must stand in the order of the enum's values. textsOf() uses the value as an index, the
// picker's button ids index the same rows, and showMode() uses the value as a button id, so a row
// out of place would show one mode's texts for another.
constexpr std::array<ModeTexts, 3> modes{{
    {CaptureMode::note, "note", "Note or URL", "Capture before it disappears",
     "Save notes, snippets, URLs and AI conversation fragments into the review inbox.",
     "Source URL", "Capture to inbox"},
    {CaptureMode::conversation, "conversation", "Paste conversation", "Add a ChatGPT conversation",
     "Paste the full conversation text from ChatGPT. It becomes a real conversation in the same "
     "Quillmere engine.",
     "Source URL", "Add ChatGPT conversation"},
    {CaptureMode::conversationURL, "conversationURL", "Import URL",
     "Import from ChatGPT or Claude URL",
     "Import a shared conversation link and keep it connected to projects, search, Ask, and "
     "Lanternfold context.",
     "Shared ChatGPT or Claude URL", "Import ChatGPT/Claude URL"},
}};

const ModeTexts& textsOf(CaptureMode mode) {
    // at() throws for a mode that has no row, instead of reading past the table.
    return modes.at(static_cast<std::size_t>(mode));
}

constexpr std::size_t recentInboxRows = 12;

QString inboxDisplayText(const client::InboxEntry& entry) {
    return orFallback(entry.title, QStringLiteral("Untitled capture"));
}

// The editor and the help box: white, rounded, stroked.
class WhiteBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCard(painter, QRectF(rect()), 12, Qt::white);
    }
};

} // namespace

// The match is exact, including case, and an unknown value gives nullopt, which leaves the choice
// of a default to the caller.
std::optional<CaptureMode> captureModeFromRawValue(std::string_view rawValue) {
    for (const ModeTexts& texts : modes) {
        if (texts.rawValue == rawValue) {
            return texts.mode;
        }
    }
    return std::nullopt;
}

// Gives the inbox panel's width when it stands beside the form, or nullopt when the view is too
// narrow and the two are stacked. The share of 32 percent is held between 320 and 420: a width of
// 980 gives 313.6, raised to 320; 1200 gives 384; 1400 gives 448, cut to 420.
std::optional<double> CaptureView::inboxPanelWidth(double width) {
    if (width < 980) {
        return std::nullopt;
    }
    return std::min(std::max(width * 0.32, 320.0), 420.0);
}

CaptureView::CaptureView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , inboxModel_(new InboxListModel(inboxDisplayText, this, recentInboxRows)) {
    usePaperBackground(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    arrangement_ = new QBoxLayout(QBoxLayout::TopToBottom, page);
    arrangement_->setContentsMargins(24, 24, 24, 24);
    arrangement_->setSpacing(18);
    form_ = buildForm();
    inboxPanel_ = buildRecentInbox();
    arrangement_->addWidget(form_, 1, Qt::AlignTop);
    arrangement_->addWidget(inboxPanel_, 0, Qt::AlignTop);
    outer->addWidget(look::pageScroll(page, this));

    connect(&state_, &app::AppState::inboxChanged, this, &CaptureView::showInbox);
    connect(&state_, &app::AppState::projectsChanged, this, [this] {
        fillProjectPicker(*projectPicker_, QStringLiteral("Leave unassigned"), state_.projects(),
                          projectID_);
    });
    fillProjectPicker(*projectPicker_, QStringLiteral("Leave unassigned"), state_.projects(),
                      projectID_);
    showInbox();
    showMode();
}

QWidget* CaptureView::buildForm() {
    auto* panel = new Panel(14, this);
    QVBoxLayout& content = panel->content();
    QWidget* header = new look::HeaderBlock({}, {}, panel);
    headerTitle_ = header->findChild<QLabel*>(QStringLiteral("headerTitle"));
    headerSubtitle_ = header->findChild<QLabel*>(QStringLiteral("headerSubtitle"));
    content.addWidget(header);

    QStringList segments;
    for (const ModeTexts& texts : modes) {
        segments << QString::fromUtf8(texts.segment);
    }
    QWidget* picker = segmentedPicker(segments, 0, modePicker_, panel);
    picker->setObjectName(QStringLiteral("captureType"));
    content.addWidget(captioned(QStringLiteral("Capture type"), picker, panel), 0, Qt::AlignLeft);

    title_ = new QLineEdit(panel);
    title_->setObjectName(QStringLiteral("captureTitle"));
    title_->setPlaceholderText(QStringLiteral("Title"));
    sourceURL_ = new QLineEdit(panel);
    sourceURL_->setObjectName(QStringLiteral("captureSourceURL"));
    content.addWidget(title_);
    content.addWidget(sourceURL_);

    projectPicker_ = new QComboBox(panel);
    projectPicker_->setObjectName(QStringLiteral("captureProject"));
    projectPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    projectPicker_->setMinimumContentsLength(16);
    projectPicker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    projectRow_ = captioned(QStringLiteral("Project"), projectPicker_, panel);
    // Under the fields it belongs to, at the form's leading edge.
    projectRow_->setMaximumWidth(380);
    content.addWidget(projectRow_);

    content_ = new QPlainTextEdit(panel);
    content_->setObjectName(QStringLiteral("captureContent"));
    content_->setMinimumHeight(280);
    content_->setFrameShape(QFrame::NoFrame);
    content_->viewport()->setAutoFillBackground(false);
    auto* editorBox = new WhiteBox(panel);
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(6, 6, 6, 6);
    editorLayout->addWidget(content_);
    content.addWidget(editorBox);

    helpBox_ = new WhiteBox(panel);
    helpBox_->setObjectName(QStringLiteral("importHelp"));
    helpBox_->setMinimumHeight(180);
    auto* help = new QVBoxLayout(helpBox_);
    help->setContentsMargins(16, 16, 16, 16);
    help->setSpacing(8);
    help->addWidget(plainLabel(QStringLiteral("Use a public/shared conversation URL."),
                               look::TextStyle::headline, QFont::DemiBold));
    QLabel* helpText = plainLabel(
        QStringLiteral("Quillmere will fetch the page, detect ChatGPT or Claude, extract readable "
                       "text, and store it as a real conversation with the source URL attached."),
        look::TextStyle::body, QFont::Normal, Tone::secondary);
    helpText->setWordWrap(true);
    help->addWidget(helpText);
    help->addStretch();
    content.addWidget(helpBox_);

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"), panel);
    clear->setObjectName(QStringLiteral("clearCapture"));
    primaryButton_ = new QPushButton(panel);
    primaryButton_->setObjectName(QStringLiteral("primaryAction"));
    look::makeProminent(*primaryButton_);
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(primaryButton_);
    content.addLayout(buttons);

    connect(modePicker_, &QButtonGroup::idClicked, this,
            [this](int id) { setMode(modes.at(static_cast<std::size_t>(id)).mode); });
    connect(projectPicker_, &QComboBox::currentIndexChanged, this,
            [this](int index) { projectID_ = pickedProject(*projectPicker_, index); });
    connect(content_, &QPlainTextEdit::textChanged, this, &CaptureView::updatePrimaryButton);
    connect(sourceURL_, &QLineEdit::textChanged, this, &CaptureView::updatePrimaryButton);
    connect(clear, &QPushButton::clicked, this, &CaptureView::clearFields);
    connect(primaryButton_, &QPushButton::clicked, this, [this] { runPrimaryAction(); });
    editorBox->setObjectName(QStringLiteral("editorBox"));
    return panel;
}

QWidget* CaptureView::buildRecentInbox() {
    auto* panel = new Panel(12, this);
    panel->content().addWidget(
        plainLabel(QStringLiteral("Recent inbox"), look::TextStyle::headline, QFont::DemiBold));
    inboxList_ = new RowListView(RowListView::Rows::inert, panel);
    inboxList_->setObjectName(QStringLiteral("recentInbox"));
    inboxList_->setModel(inboxModel_);
    inboxList_->setItemDelegate(new InboxRowDelegate(*inboxModel_, inboxList_));
    // The list needs no scroll bar of its own: showInbox() fits its height to the rows, and the
    // surrounding page scrolls.
    inboxList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inboxList_->viewport()->setAutoFillBackground(false);
    panel->content().addWidget(inboxList_);
    inboxEmpty_ = plainLabel(QStringLiteral("Nothing waiting in the inbox."), look::TextStyle::body,
                             QFont::Normal, Tone::secondary);
    panel->content().addWidget(inboxEmpty_);
    panel->content().addStretch();
    return panel;
}

// Rearranges form and inbox by the view's own width, not that of the scrolled page.
// setFixedWidth() sets both the minimum and the maximum, so stacking has to release both, or the
// panel would keep its side-by-side width below the form.
void CaptureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto width = inboxPanelWidth(event->size().width());
    if (width) {
        arrangement_->setDirection(QBoxLayout::LeftToRight);
        inboxPanel_->setFixedWidth(static_cast<int>(*width));
    } else {
        arrangement_->setDirection(QBoxLayout::TopToBottom);
        inboxPanel_->setMinimumWidth(0);
        inboxPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void CaptureView::setMode(CaptureMode mode) {
    mode_ = mode;
    showMode();
}

void CaptureView::showMode() {
    const ModeTexts& texts = textsOf(mode_);
    headerTitle_->setText(QString::fromUtf8(texts.title));
    headerSubtitle_->setText(QString::fromUtf8(texts.subtitle));
    modePicker_->button(static_cast<int>(mode_))->setChecked(true);
    sourceURL_->setPlaceholderText(QString::fromUtf8(texts.linkPrompt));
    primaryButton_->setText(QString::fromUtf8(texts.primaryButton));
    projectRow_->setVisible(mode_ != CaptureMode::note);
    content_->parentWidget()->setVisible(mode_ != CaptureMode::conversationURL);
    helpBox_->setVisible(mode_ == CaptureMode::conversationURL);
    updatePrimaryButton();
}

void CaptureView::showInbox() {
    inboxModel_->setRecords(state_.inbox());
    const bool empty = state_.inbox().empty();
    inboxList_->setVisible(!empty);
    inboxEmpty_->setVisible(empty);
    // Has to follow setRecords(), since the height depends on the rows now in the model.
    inboxList_->fitHeightToContent();
}

void CaptureView::updatePrimaryButton() {
    // A link import needs the link; the other two modes need the content, and a missing title or
    // link does not disable them. Both calls return a temporary string, and binding it to a const
    // reference keeps it alive to the end of the function.
    const QString& required =
        mode_ == CaptureMode::conversationURL ? sourceURL_->text() : content_->toPlainText();
    primaryButton_->setEnabled(!isBlank(required));
}

void CaptureView::clearFields() {
    title_->clear();
    content_->clear();
    sourceURL_->clear();
    // The id is reset directly because setCurrentIndex() emits its signal only when the index
    // really changes.
    projectID_.reset();
    projectPicker_->setCurrentIndex(0);
}

// The mode and the fields are copied before the first wait, so a switch of mode meanwhile changes
// neither what is sent nor which fields are cleared. When a call reports false the fields stay
// filled for another try, and when the view is gone they are not touched.
QCoro::Task<> CaptureView::runPrimaryAction() {
    const QPointer<CaptureView> self(this);
    const CaptureMode mode = mode_;
    std::string title = utf8(title_->text());
    std::string content = utf8(content_->toPlainText());
    std::string sourceURL = utf8(sourceURL_->text());
    std::optional<std::string> projectID = projectID_;
    if (mode == CaptureMode::note) {
        auto capture = state_.capture(std::move(title), std::move(content), std::move(sourceURL));
        const bool captured = co_await capture;
        // The project stays as picked, because a note neither shows nor sends it.
        if (self && captured) {
            title_->clear();
            content_->clear();
            sourceURL_->clear();
        }
    } else if (mode == CaptureMode::conversation) {
        auto add = state_.addConversation(std::move(title), std::move(content),
                                          std::move(sourceURL), std::move(projectID));
        const bool added = co_await add;
        if (self && added) {
            clearFields();
        }
    } else {
        auto import = state_.importConversationURL(std::move(sourceURL), std::move(title),
                                                   std::move(projectID));
        const bool imported = co_await import;
        // The content is neither sent nor cleared here, so text pasted earlier in another mode is
        // still there on return.
        if (self && imported) {
            title_->clear();
            sourceURL_->clear();
            projectID_.reset();
            projectPicker_->setCurrentIndex(0);
        }
    }
}

} // namespace qm::screens
