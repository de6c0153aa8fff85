#include "app/shell/WebEngineLoader.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>

#include <iostream>

// QtGui's own setter of the context that every OpenGL context of the process shares with; the
// QApplication makes that context at start only when asked to (Qt::AA_ShareOpenGLContexts).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace qm::shell {

namespace {

// The web engine needs the shared OpenGL context. The application does not make it at start,
// where it would map the whole OpenGL stack before the first window; it is made here, once,
// before the web engine is loaded, and lives for the rest of the process.
void provideSharedOpenGLContext() {
    if (qt_gl_global_share_context()) {
        return;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

QStringList candidates() {
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../" QM_INSTALL_LIBDIR "/quillmere-companion/"
                                             "quillmere-web.so");
    return {installed, QStringLiteral(QM_WEB_MODULE_BUILD_PATH)};
}

} // namespace

bool WebEngineLoader::load() {
    if (createView_) {
        return true;
    }
    for (const QString& path : candidates()) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        provideSharedOpenGLContext();
        // Never unloaded: the web engine stays mapped for the rest of the process.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            error_ = library.errorString();
            continue;
        }
        createProfile_ = reinterpret_cast<CreateProfile>(library.resolve("qmCreateWebProfile"));
        createView_ = reinterpret_cast<CreateView>(library.resolve("qmCreateWebView"));
        if (createProfile_ && createView_) {
            std::cout << "[Web] module=loaded" << std::endl;
            return true;
        }
        createProfile_ = nullptr;
        createView_ = nullptr;
        error_ = QStringLiteral("the module lacks its functions");
    }
    if (error_.isEmpty()) {
        error_ = QStringLiteral("module not found");
    }
    std::cout << "[Web] module=unavailable reason=\"" << error_.toStdString() << "\"" << std::endl;
    return false;
}

QObject* WebEngineLoader::createProfile(const char* name) const {
    return createProfile_(name);
}

QWidget* WebEngineLoader::createView(QObject* profile, QWidget* parent) const {
    return createView_(profile, parent);
}

} // namespace qm::shell
