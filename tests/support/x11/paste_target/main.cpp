// qm-paste-target: one window with one text field, for tests that paste into another
// application. Arguments: --title TEXT --class CLASS [--instance NAME].
// Standard output, one line each, flushed:
//   "ready <window id>"  once the window is shown (the test then waits until it is managed)
//   "pasted <text>"      after each paste (Ctrl+V), with exactly the text that paste put into
//                        the field; the field is emptied again for the next one.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdio>
#include <string>

namespace {

class PasteField : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!event->matches(QKeySequence::Paste)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        clear();
        QLineEdit::keyPressEvent(event);
        std::printf("pasted %s\n", text().toStdString().c_str());
        std::fflush(stdout);
        clear();
    }
};

QString argumentAfter(const QStringList& arguments, const QString& name, const QString& fallback) {
    const qsizetype index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : fallback;
}

// Qt writes WM_CLASS from the program and application names (capitalising the class); the
// tests need the exact class they ask for, so it is written again before the window maps.
void setWindowClass(WId window, const QByteArray& instance, const QByteArray& windowClass) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return;
    }
    const QByteArray value = instance + '\0' + windowClass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(value.size()), value.constData());
    xcb_flush(x11->connection());
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString title = argumentAfter(arguments, "--title", "Paste target");
    const QString windowClass = argumentAfter(arguments, "--class", "qm-paste-target");
    const QString instance = argumentAfter(arguments, "--instance", windowClass.toLower());

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new PasteField;
    layout->addWidget(field);
    window.resize(360, 80);
    setWindowClass(window.winId(), instance.toUtf8(), windowClass.toUtf8());
    window.show();
    field->setFocus();
    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return QApplication::exec();
}
