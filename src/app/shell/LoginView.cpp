/*
 * Builds the two columns of the sign-in screen and turns typing, Return and clicks into calls on
 * the shared state. buildCard() creates the pill, the fields and the buttons, so it has to run
 * before the constructor connects the state's signals and sets the first values. Results are not
 * awaited here: the view follows healthChanged and isLoadingChanged instead. A show that comes
 * from the application refills server and email from the state and then places the focus.
 */
#include "app/shell/LoginView.hpp"

#include "app/shell/CapabilityRow.hpp"
#include "app/shell/HealthPill.hpp"
#include "look/Palette.hpp"
#include "look/QuillmereMark.hpp"
#include "look/RoundedCard.hpp"
#include "look/TextStyles.hpp"
#include "state/AppState.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::shell {

namespace {

using look::TextStyle;

// With margins of 48 at both sides and 48 between the columns, the content needs 48 + 470 + 48 +
// 420 + 48 = 1034 pixels, which fits the main window's minimum width of 1180.
constexpr int cardWidth = 420;
constexpr int brandMaxWidth = 470;

QLabel* fieldCaption(const QString& text, QWidget* parent) {
    return look::plainLabel(text, look::textFont(TextStyle::caption, QFont::DemiBold), parent);
}

QLineEdit* field(const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFont(look::textFont(TextStyle::body));
    edit->setMinimumHeight(26);
    return edit;
}

// Spaces alone count as blank. The trimming serves this test alone; signIn() passes on the text as
// it was typed.
bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

LoginView::LoginView(app::AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(48, 48, 48, 48);
    outer->setSpacing(48);
    outer->addStretch(1);
    outer->addWidget(buildBrandColumn(), 0, Qt::AlignVCenter);
    outer->addWidget(buildCard(), 0, Qt::AlignVCenter);
    outer->addStretch(1);

    // These signals report later changes only, so the two calls after the connections bring the
    // pill and the button up to the state as it is now.
    connect(&state_, &app::AppState::healthChanged, this,
            [this] { healthPill_->setHealth(state_.health()); });
    connect(&state_, &app::AppState::isLoadingChanged, this, &LoginView::updateSignInButton);
    healthPill_->setHealth(state_.health());
    updateSignInButton();
}

QWidget* LoginView::buildBrandColumn() {
    auto* column = new QWidget(this);
    // The whole 470 points whenever the window has them (its minimum width leaves room).
    column->setMaximumWidth(brandMaxWidth);
    column->setMinimumWidth(brandMaxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    auto* mark = new look::QuillmereMark(column);
    mark->setFixedSize(54, 54);
    layout->addWidget(mark, 0, Qt::AlignLeft);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(10);
    auto* title = look::plainLabel(QStringLiteral("Quillmere Companion"),
                                   look::systemFont(48, QFont::Bold), column);
    // Wide system fonts need a second line within the column's 470 points.
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* productLine = look::plainLabel(
        QStringLiteral(
            "One native app for project memory, dictation, meetings, and workspace answers."),
        look::textFont(TextStyle::title3), look::secondaryText(), column);
    productLine->setWordWrap(true);
    titles->addWidget(productLine);
    layout->addLayout(titles);

    auto* capabilities = new QVBoxLayout;
    capabilities->setContentsMargins(0, 12, 0, 0);
    capabilities->setSpacing(12);
    capabilities->addWidget(new CapabilityRow(
        QStringLiteral("Local-first posture"),
        QStringLiteral("Connects to your self-hosted MiniPC workspace."), column));
    capabilities->addWidget(new CapabilityRow(
        QStringLiteral("Thinking in connected graphs"),
        QStringLiteral("Projects, evidence, tasks and decisions stay connected."), column));
    capabilities->addWidget(new CapabilityRow(
        QStringLiteral("Web and native together"),
        QStringLiteral("Use the Linux client for daily work and open the full web app anytime."),
        column));
    layout->addLayout(capabilities);
    return column;
}

// Sets the member pointers that the other methods use without a null check. The connections come
// last because updateSignInButton() reads both text fields, the button and the progress bar, which
// must all exist by then.
QWidget* LoginView::buildCard() {
    // The corner radius of 18 is repeated in paintEvent() for the shadow; change both together or
    // the shadow no longer follows the card's corners.
    auto* card = new look::RoundedCard(
        {QColor::fromRgbF(1, 1, 1, 0.78f), 18, QColor::fromRgbF(0, 0, 0, 0.08f)}, this);
    card_ = card;
    card->setFixedWidth(cardWidth);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);

    layout->addWidget(look::plainLabel(QStringLiteral("Connect to your workspace"),
                                       look::textFont(TextStyle::title2, QFont::Bold), card));
    layout->addWidget(
        look::plainLabel(QStringLiteral("Use the same local account from the Zuvo web app."),
                         look::textFont(TextStyle::body), look::secondaryText(), card));

    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    serverField_ = field(QStringLiteral("http://192.168.1.20:3000"), card);
    emailField_ = field(QStringLiteral("you@example.com"), card);
    passwordField_ = field(QStringLiteral("Password"), card);
    passwordField_->setEchoMode(QLineEdit::Password);
    fields->addWidget(fieldCaption(QStringLiteral("Server"), card));
    fields->addWidget(serverField_);
    fields->addWidget(fieldCaption(QStringLiteral("Email"), card));
    fields->addWidget(emailField_);
    fields->addWidget(fieldCaption(QStringLiteral("Password"), card));
    fields->addWidget(passwordField_);
    layout->addLayout(fields);

    auto* statusRow = new QHBoxLayout;
    healthPill_ = new HealthPill(card);
    statusRow->addWidget(healthPill_, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    checkServer_ = new QPushButton(QStringLiteral("Check server"), card);
    statusRow->addWidget(checkServer_, 0, Qt::AlignVCenter);
    layout->addLayout(statusRow);

    signIn_ = new QPushButton(QStringLiteral("Sign in"), card);
    signIn_->setObjectName(QStringLiteral("signInButton"));
    signIn_->setMinimumHeight(30);
    // The first colour is for the enabled button, the paler blend for the disabled one, which is
    // also the look while loading. The progress bar inside the button inherits this sheet, but the
    // selectors name QPushButton and so leave it alone.
    signIn_->setStyleSheet(
        QStringLiteral(
            "QPushButton#signInButton { background: %1; color: white; border: none;"
            " border-radius: 6px; padding: 4px 14px; font-weight: 600; }"
            "QPushButton#signInButton:disabled { background: %2; color: rgba(255,255,255,0.85); }")
            .arg(look::accent().name(), look::blend(Qt::white, look::quillBlue(), 0.45).name()));
    // A layout on the button itself keeps the bar centred in it at any width.
    auto* progressHolder = new QHBoxLayout(signIn_);
    progressHolder->setContentsMargins(0, 0, 0, 0);
    signInProgress_ = new QProgressBar(signIn_);
    // An equal minimum and maximum make Qt show a busy indicator without a percentage.
    signInProgress_->setRange(0, 0);
    signInProgress_->setTextVisible(false);
    signInProgress_->setFixedSize(64, 6);
    signInProgress_->hide();
    progressHolder->addWidget(signInProgress_, 0, Qt::AlignCenter);
    layout->addWidget(signIn_);

    openWebLogin_ = new QPushButton(QStringLiteral("Open web login"), card);
    openWebLogin_->setFlat(true);
    openWebLogin_->setCursor(Qt::PointingHandCursor);
    openWebLogin_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
            .arg(look::accent().name()));
    layout->addWidget(openWebLogin_, 0, Qt::AlignLeft);

    // Return stores the address and moves on to the next field; unlike the "Check server" button
    // it starts no health check.
    connect(serverField_, &QLineEdit::returnPressed, this, [this] {
        state_.updateServerAddress(serverField_->text().toStdString());
        emailField_->setFocus();
    });
    connect(emailField_, &QLineEdit::returnPressed, this, [this] {
        state_.saveEmail(emailField_->text().toStdString());
        passwordField_->setFocus();
    });
    // Return in the password field signs in whatever the button's enabled rule says.
    connect(passwordField_, &QLineEdit::returnPressed, this, &LoginView::signIn);
    // The server field has no such connection, since an empty address does not take part in the
    // button's enabled rule.
    connect(emailField_, &QLineEdit::textChanged, this, &LoginView::updateSignInButton);
    connect(passwordField_, &QLineEdit::textChanged, this, &LoginView::updateSignInButton);
    // The typed address is stored first so that the check runs against it and not against the one
    // saved before.
    connect(checkServer_, &QPushButton::clicked, this, [this] {
        state_.updateServerAddress(serverField_->text().toStdString());
        state_.checkHealth();
    });
    connect(signIn_, &QPushButton::clicked, this, &LoginView::signIn);
    connect(openWebLogin_, &QPushButton::clicked, this,
            [this] { state_.openWebWorkspace("/login"); });
    return card;
}

// The state's signIn() is given nothing but the password, so the address and the email must be
// stored before it is called.
void LoginView::signIn() {
    state_.updateServerAddress(serverField_->text().toStdString());
    state_.saveEmail(emailField_->text().toStdString());
    state_.signIn(passwordField_->text().toStdString());
}

// Runs on each edit of email or password and on each loading change. While loading, the text is
// emptied so that the progress bar stands alone in the button; an email with a password of three
// spaces leaves the button disabled.
void LoginView::updateSignInButton() {
    const bool loading = state_.isLoading();
    signIn_->setEnabled(!isBlank(emailField_->text()) && !isBlank(passwordField_->text()) &&
                        !loading);
    signIn_->setText(loading ? QString() : QStringLiteral("Sign in"));
    signInProgress_->setVisible(loading);
}

void LoginView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from the taskbar brings the screen back without showing it anew: the
    // typed values stay.
    if (event->spontaneous()) {
        return;
    }
    // Overwrites what these two fields held with the stored values. The password field is not
    // touched. If the email text changes, textChanged also refreshes the sign-in button.
    serverField_->setText(QString::fromStdString(state_.serverAddress()));
    emailField_->setText(QString::fromStdString(state_.email()));
    // The email is tested when the timer fires, not now, so text entered within those 100 ms
    // counts. With a stored email the cursor goes straight to the password. Having this view as
    // context, the timer does nothing if the view is destroyed first.
    QTimer::singleShot(100, this, [this] {
        if (isBlank(emailField_->text())) {
            emailField_->setFocus();
        } else {
            passwordField_->setFocus();
        }
    });
    // The window comes to the front once, when the screen first appears; later changes of the
    // screen (a health answer, a keystroke) never pull it in front of other work again.
    if (!activationScheduled_) {
        // Set before the timer runs, so a second show in the meantime schedules no second
        // activation. The zero delay lets the current show event finish before the window is
        // raised.
        activationScheduled_ = true;
        QTimer::singleShot(0, this, &LoginView::bringWindowToFront);
    }
}

// Works on the top-level window, since this view is a child inside it. The counter is raised
// before the signal, so a slot that reads windowActivations() already sees the new value.
void LoginView::bringWindowToFront() {
    QWidget* top = window();
    top->raise();
    top->activateWindow();
    ++windowActivations_;
    emit windowActivated();
}

// The shadow is painted here because it reaches beyond the card's own rectangle, where the card
// cannot draw. The card is a direct child, so its geometry is already in this widget's
// coordinates.
void LoginView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, look::quillPaper());
    gradient.setColorAt(1, look::blend(look::quillPaper(), look::quillBlue(), 0.13));
    painter.fillRect(rect(), gradient);

    // The card's shadow: black at 8 %, blurred over 28 points, 16 points down.
    look::paintSoftShadow(painter, QRectF(card_->geometry()), 18, 28, 16, 0.08);
}

} // namespace qm::shell
