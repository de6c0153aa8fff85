/*
 * Loads a shared library at run time and hands on the two functions found in it, so the
 * application itself need not link the web engine. load() tries the candidate paths in order and
 * stops at the first that yields both functions; the two create methods then simply call through
 * the stored pointers.
 */
#include "app/shell/WebEngineLoader.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <iostream>

namespace qm::shell {

namespace {

QStringList candidates() {
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../" QM_INSTALL_LIBDIR "/quillmere-companion/"
                                             "quillmere-web.so");
    return {installed, QStringLiteral(QM_WEB_MODULE_BUILD_PATH)};
}

} // namespace

bool WebEngineLoader::load() {
    // After a success, further calls cost nothing; after a failure, each call searches again.
    if (createView_) {
        return true;
    }
    for (const QString& path : candidates()) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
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
        // Both are cleared together, so a set createView_ always means a complete module.
        createProfile_ = nullptr;
        createView_ = nullptr;
        error_ = QStringLiteral("the module lacks its functions");
    }
    // Still empty only if no candidate has existed so far; otherwise the latest failure is
    // reported.
    if (error_.isEmpty()) {
        error_ = QStringLiteral("module not found");
    }
    std::cout << "[Web] module=unavailable reason=\"" << error_.toStdString() << "\"" << std::endl;
    return false;
}

QObject* WebEngineLoader::createProfile(const char* name) const {
    // No check for null here: without a successful load() this calls through a null pointer.
    return createProfile_(name);
}

QWidget* WebEngineLoader::createView(QObject* profile, QWidget* parent) const {
    return createView_(profile, parent);
}

} // namespace qm::shell
