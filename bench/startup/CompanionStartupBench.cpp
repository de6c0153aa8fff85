// qm_companion_startup_bench: the real application's start, up to the first paint of the
// sign-in screen.

#include "FirstPaint.hpp"
#include "app/main/Companion.hpp"
#include "app/shell/LoginView.hpp"

int main(int argc, char** argv) {
    qm::launch::prepareApplication();
    QApplication application(argc, argv);
    qm::launch::setIdentity(application);
    const qm::bench::FirstPaint firstPaint(
        [](QObject* object) { return qobject_cast<qm::shell::LoginView*>(object) != nullptr; });
    qm::launch::Companion companion(qm::launch::parseArguments(QApplication::arguments()));
    companion.launch();
    return QApplication::exec();
}
