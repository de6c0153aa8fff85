// The embedded web engine, loaded only when the Web section first has a page to show, so that
// the application starts without mapping Qt WebEngine and everything it pulls in. Its two
// functions make the application's one web profile and a web view on it.

#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineView>

extern "C" {

// A named, persistent profile; its files below the data and cache homes' own folder.
Q_DECL_EXPORT QObject* qmCreateWebProfile(const char* name) {
    auto* profile = new QWebEngineProfile(QString::fromUtf8(name));
    const auto below = [](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location) +
               QStringLiteral("/QuillmereCompanion/WebWorkspace");
    };
    profile->setPersistentStoragePath(below(QStandardPaths::GenericDataLocation));
    profile->setCachePath(below(QStandardPaths::GenericCacheLocation));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    return profile;
}

// A web view on `profile` (made by qmCreateWebProfile), owned by `parent`.
Q_DECL_EXPORT QWidget* qmCreateWebView(QObject* profile, QWidget* parent) {
    return new QWebEngineView(qobject_cast<QWebEngineProfile*>(profile), parent);
}
}
