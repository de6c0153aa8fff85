#pragma once

// The sign-in screen: the brand column and the sign-in card with the server, e-mail and
// password fields, the health pill and the buttons, over a soft gradient. Its typed values live
// only while it is shown; all of its work goes through the state's operations.

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qm::app {
class AppState;
}

namespace qm::shell {

class HealthPill;

class LoginView : public QWidget {
    Q_OBJECT

public:
    explicit LoginView(app::AppState& state, QWidget* parent = nullptr);

    QLineEdit& serverField() const { return *serverField_; }
    QLineEdit& emailField() const { return *emailField_; }
    QLineEdit& passwordField() const { return *passwordField_; }
    QPushButton& checkServerButton() const { return *checkServer_; }
    QPushButton& signInButton() const { return *signIn_; }
    QPushButton& openWebLoginButton() const { return *openWebLogin_; }
    HealthPill& healthPill() const { return *healthPill_; }
    QWidget& card() const { return *card_; }

    // How many times the screen brought its window to the front (once, when first shown).
    int windowActivations() const { return windowActivations_; }

signals:
    void windowActivated();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildBrandColumn();
    QWidget* buildCard();
    void signIn();
    void updateSignInButton();
    void bringWindowToFront();

    app::AppState& state_;
    QLineEdit* serverField_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QPushButton* checkServer_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QProgressBar* signInProgress_ = nullptr;
    QPushButton* openWebLogin_ = nullptr;
    HealthPill* healthPill_ = nullptr;
    QWidget* card_ = nullptr;
    bool activationScheduled_ = false;
    int windowActivations_ = 0;
};

} // namespace qm::shell
