#pragma once

// Finds and loads the web engine module (app/web) the first time a web page is to be shown:
// the installed copy beside the executable's lib folder, else the one of the build tree. The
// engine shares its OpenGL context with the application's: the application must have been made
// with Qt::AA_ShareOpenGLContexts set before it (main() does so).

#include <QString>

class QObject;
class QWidget;

namespace qm::shell {

class WebEngineLoader {
public:
    // False (with the reason in error()) when the module cannot be loaded.
    bool load();
    const QString& error() const { return error_; }

    // Both need a successful load().
    QObject* createProfile(const char* name) const;
    QWidget* createView(QObject* profile, QWidget* parent) const;

private:
    using CreateProfile = QObject* (*)(const char*);
    using CreateView = QWidget* (*)(QObject*, QWidget*);

    CreateProfile createProfile_ = nullptr;
    CreateView createView_ = nullptr;
    QString error_;
};

} // namespace qm::shell
