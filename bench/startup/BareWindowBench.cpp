// qm_bare_window_bench: the reference: a bare Qt Widgets window of the app's minimum size.

#include "FirstPaint.hpp"

#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1180, 760);
    const qm::bench::FirstPaint firstPaint([&](QObject* object) { return object == &window; });
    window.show();
    return QApplication::exec();
}
