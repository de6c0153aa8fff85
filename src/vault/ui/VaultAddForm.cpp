/*
 * Builds the form for a new vault item and keeps its buttons in step with what is typed. Edits to
 * the name or secret run through updateControls, which decides what can be pressed, while setKind
 * adapts the fields to the chosen type. Generating, copying and saving are left to the shared
 * store; the form just passes on its text. A successful save empties the fields, a failed one
 * leaves them alone.
 */
#include "vault/ui/VaultAddForm.hpp"

#include "look/ButtonStyles.hpp"
#include "look/Palette.hpp"
#include "look/Symbols.hpp"
#include "look/TextStyles.hpp"
#include "platform/text/Unicode.hpp"
#include "vault/ui/FlatButton.hpp"
#include "vault/ui/SharedVault.hpp"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::vault {

namespace {

// Text of nothing but whitespace counts as blank. The trimmed copy serves the test alone: what
// gets copied or saved is the text as typed.
bool isBlank(const QString& text) {
    return text::trimmed(text.toStdString()).empty();
}

QPushButton* symbolButton(const QString& text, std::string_view symbol, QWidget* parent) {
    auto* button = new QPushButton(look::symbolIcon(symbol), text, parent);
    // Enter presses it too, as Space does.
    button->setAutoDefault(true);
    return button;
}

// Fields show their name as a placeholder only; a screen reader reads it as their name.
void nameAfterPlaceholder(QWidget& field, const QString& placeholder) {
    field.setAccessibleName(placeholder);
}

} // namespace

VaultAddForm::VaultAddForm(SharedVault& vault, QWidget* parent)
    : QWidget(parent)
    , vault_(vault) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(look::plainLabel("Add secret", look::textFont(look::TextStyle::headline)));

    auto* picker = new QWidget;
    picker->setObjectName("Type");
    picker->setMaximumWidth(360);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    kinds_ = new QButtonGroup(this);
    const auto count = static_cast<int>(std::size(allVaultItemKinds));
    for (int index = 0; index < count; ++index) {
        const auto kind = allVaultItemKinds[static_cast<std::size_t>(index)];
        auto* segment = new QPushButton(QString::fromUtf8(json::rawValue(kind)));
        look::makeSegment(*segment, look::segmentPosition(index, count));
        segment->setAutoDefault(true);
        segment->setAccessibleDescription("Type");
        segment->setChecked(kind == kind_);
        // The button's id is the kind's numeric value, so the click handler can cast it back and
        // setKind can find the segment. The loop index would not do unless both numberings agreed.
        kinds_->addButton(segment, static_cast<int>(kind));
        pickerLayout->addWidget(segment);
    }
    // Emitted for clicks only, so the setChecked call in setKind doesn't lead back here.
    connect(kinds_, &QButtonGroup::idClicked, this,
            [this](int id) { setKind(static_cast<VaultItemKind>(id)); });
    layout->addWidget(picker);

    title_ = new QLineEdit;
    title_->setPlaceholderText("Name");
    nameAfterPlaceholder(*title_, "Name");
    layout->addWidget(title_);

    accountFields_ = new QWidget;
    auto* accountLayout = new QVBoxLayout(accountFields_);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    accountLayout->setSpacing(12);
    username_ = new QLineEdit;
    username_->setPlaceholderText("Username or account");
    url_ = new QLineEdit;
    url_->setPlaceholderText("Website or service URL");
    nameAfterPlaceholder(*username_, "Username or account");
    nameAfterPlaceholder(*url_, "Website or service URL");
    accountLayout->addWidget(username_);
    accountLayout->addWidget(url_);
    layout->addWidget(accountFields_);

    auto* secretRow = new QHBoxLayout;
    secret_ = new QLineEdit;
    secret_->setObjectName("secret");
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width system font has a size of its own; taking the body size keeps the secret in
    // line with the other fields.
    mono.setPixelSize(look::textFont(look::TextStyle::body).pixelSize());
    secret_->setFont(mono);
    generate_ = symbolButton("Generate", "wand.and.stars", this);
    show_ = symbolButton("Show", "eye", this);
    copy_ = symbolButton("Copy", "doc.on.doc", this);
    secretRow->addWidget(secret_, 1);
    secretRow->addWidget(generate_);
    secretRow->addWidget(show_);
    secretRow->addWidget(copy_);
    layout->addLayout(secretRow);

    notes_ = new QPlainTextEdit;
    notes_->setPlaceholderText("Notes");
    // Without this, Tab would insert a tab character and keyboard users could not leave the notes.
    notes_->setTabChangesFocus(true);
    nameAfterPlaceholder(*notes_, "Notes");
    layout->addWidget(notes_);

    auto* actions = new QHBoxLayout;
    status_ = look::plainLabel(QString(), look::textFont(look::TextStyle::caption),
                               look::secondaryText());
    clear_ = new FlatButton("Clear");
    add_ = new QPushButton(look::symbolIcon("plus", Qt::white), "Add to vault", this);
    // Enter in a line edit of a dialog presses the default button. The other buttons are
    // auto-default, so they take over that role while they have the focus.
    add_->setDefault(true);
    look::makeProminent(*add_);
    actions->addWidget(status_);
    actions->addStretch(1);
    actions->addWidget(clear_);
    actions->addWidget(add_);
    layout->addLayout(actions);

    connect(title_, &QLineEdit::textChanged, this, &VaultAddForm::updateControls);
    connect(secret_, &QLineEdit::textChanged, this, &VaultAddForm::updateControls);
    connect(notes_, &QPlainTextEdit::textChanged, this, &VaultAddForm::fitNotes);
    connect(generate_, &QPushButton::clicked, this, &VaultAddForm::generate);
    connect(show_, &QPushButton::clicked, this, [this] { setShowSecret(!showSecret_); });
    connect(copy_, &QPushButton::clicked, this, &VaultAddForm::copySecret);
    connect(clear_, &QPushButton::clicked, this, &VaultAddForm::clearForm);
    connect(add_, &QPushButton::clicked, this, &VaultAddForm::add);

    // Brings the finished form to its starting state. These calls use nearly all the widgets, so
    // they must stay after the last one is made.
    setShowSecret(false);
    setKind(VaultItemKind::login);
    fitNotes();
    showStatus();
}

void VaultAddForm::setKind(VaultItemKind kind) {
    kind_ = kind;
    // Checks the segment when the kind is set from code; after a click it is checked already.
    if (auto* button = kinds_->button(static_cast<int>(kind))) {
        button->setChecked(true);
    }
    // The hidden fields keep their text, and it is saved with a secure note too.
    accountFields_->setVisible(kind != VaultItemKind::secureNote);
    secret_->setPlaceholderText(kind == VaultItemKind::apiKey ? "API key" : "Password or secret");
    // The accessible name has to follow the placeholder, or a screen reader would keep announcing
    // the previous kind.
    nameAfterPlaceholder(*secret_, secret_->placeholderText());
    // The kind decides whether Generate is available, so the buttons are worked out anew.
    updateControls();
}

void VaultAddForm::showStatus() {
    // Reads the store's message at the time of the call. The form calls this once itself, when
    // built; later messages appear when its owner calls it again.
    status_->setText(QString::fromStdString(vault_.store().statusMessage()));
}

void VaultAddForm::updateControls() {
    const bool secretBlank = isBlank(secret_->text());
    generate_->setEnabled(kind_ != VaultItemKind::secureNote);
    show_->setEnabled(!secretBlank);
    copy_->setEnabled(!secretBlank);
    // Saving needs both a name and a secret, even for a secure note. Username, URL and notes may
    // stay empty.
    add_->setEnabled(!secretBlank && !isBlank(title_->text()));
}

void VaultAddForm::setShowSecret(bool shown) {
    // The flag, the echo mode and the button's label and icon change together here; setting one
    // elsewhere would make the next toggle go the wrong way.
    showSecret_ = shown;
    secret_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    show_->setText(shown ? "Hide" : "Show");
    show_->setIcon(look::symbolIcon(shown ? "eye.slash" : "eye"));
}

void VaultAddForm::generate() {
    // No password leaves the typed secret and its masking as they were. Otherwise setText triggers
    // updateControls, which enables Show and Copy, and the new secret is shown in plain text.
    if (const auto password = vault_.store().generatePassword(24)) {
        secret_->setText(QString::fromStdString(*password));
        setShowSecret(true);
    }
}

void VaultAddForm::copySecret() {
    const QString title = title_->text();
    // The second argument names what was copied; a blank name gets a generic one.
    vault_.store().copyText(secret_->text().toStdString(),
                            isBlank(title) ? "generated secret" : title.toStdString());
}

void VaultAddForm::add() {
    const bool added =
        vault_.store().addItem(kind_, title_->text().toStdString(), username_->text().toStdString(),
                               url_->text().toStdString(), secret_->text().toStdString(),
                               notes_->toPlainText().toStdString());
    // A failed save keeps what was typed, so nothing has to be typed again.
    if (added) {
        clearForm();
    }
}

void VaultAddForm::clearForm() {
    title_->clear();
    username_->clear();
    url_->clear();
    secret_->clear();
    notes_->clear();
    // Masks the next secret again, even if the last one was generated or shown. The chosen kind
    // stays, and the emptied fields disable Show, Copy and Add through their change signals.
    setShowSecret(false);
}

void VaultAddForm::fitNotes() {
    // From two to four lines, growing with the text.
    const QFontMetrics metrics(notes_->font());
    int lines = 0;
    for (auto block = notes_->document()->begin(); block.isValid(); block = block.next()) {
        // Counts wrapped lines, not paragraphs. A block that is not laid out yet may report none,
        // so it counts as one. Paragraphs of 1, 2 and 1 lines give 4; an empty document gives 1,
        // raised to 2 below.
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, 2, 4);
    // The fixed height includes the frame and the document margin, top and bottom; without them
    // the last line would be cut off.
    const int frame =
        2 * notes_->frameWidth() + static_cast<int>(2 * notes_->document()->documentMargin());
    notes_->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

} // namespace qm::vault
