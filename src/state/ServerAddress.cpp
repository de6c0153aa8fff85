/*
 * Parses the address text strictly in one helper, on which the two tests and the page address
 * builder all rest.
 */
#include "state/ServerAddress.hpp"

#include <QString>

namespace qm::app {

namespace {

std::optional<QUrl> parsed(const std::string& address) {
    if (address.empty()) {
        return std::nullopt;
    }
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

bool parsesAsURL(const std::string& address) {
    return parsed(address).has_value();
}

bool isRequestableServerAddress(const std::string& address) {
    const auto url = parsed(address);
    if (!url) {
        return false;
    }
    const QString scheme = url->scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url->host().isEmpty();
}

std::optional<QUrl> webWorkspaceURL(const std::string& address, const std::string& path) {
    auto url = parsed(address);
    if (!url) {
        return std::nullopt;
    }
    QString component = QString::fromStdString(path);
    while (component.startsWith(u'/')) {
        component.remove(0, 1);
    }
    while (component.endsWith(u'/')) {
        component.chop(1);
    }
    QString joined = url->path(QUrl::FullyEncoded);
    if (!joined.endsWith(u'/')) {
        joined += u'/';
    }
    // Both halves are joined in encoded form. Slashes inside the component stay separators, while
    // a "?" becomes "%3F" and so remains part of the path instead of starting a query.
    joined += QString::fromUtf8(QUrl::toPercentEncoding(component, "/"));
    url->setPath(joined, QUrl::TolerantMode);
    return url;
}

} // namespace qm::app
