#include "app/main/SingleInstance.hpp"

#include "platform/files/Files.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <iostream>

namespace qm::launch {

namespace {

namespace fs = std::filesystem;

// The one request and its answer, a line each.
constexpr char openWindowRequest[] = "open-window\n";
constexpr char confirmed[] = "ok\n";

// The runtime folder, or the private fallback, with a name unique to the data folder: the hash
// of its path keeps the name short enough for a socket address.
QString namePrefix(const fs::path& dataFolder) {
    // Two spellings of one folder (a link in the path, "..") are one data folder.
    std::error_code error;
    auto folder = fs::weakly_canonical(fs::absolute(dataFolder), error);
    if (error) {
        folder = fs::absolute(dataFolder).lexically_normal();
    }
    const auto key = folder.string();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const fs::path runtime = files::privateFallbackFolder();
    return QString::fromStdString(
        (runtime / ("quillmere-companion-" + hash.toStdString())).string());
}

} // namespace

fs::path dataFolder() {
    const auto home = files::dataHome();
    return (home ? *home : files::privateFallbackFolder()) / "QuillmereCompanion";
}

SingleInstance::SingleInstance(const fs::path& dataFolder, QObject* parent)
    : SingleInstance(namePrefix(dataFolder), parent) {}

SingleInstance::SingleInstance(const QString& prefix, QObject* parent)
    : QObject(parent)
    , socketPath_(prefix + QStringLiteral(".socket"))
    , lock_(prefix + QStringLiteral(".lock")) {
    // Held for the life of the process: never stale by age, only when its process is gone.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

bool SingleInstance::claim() {
    if (!lock_.tryLock(0)) {
        return false;
    }
    // A socket file left by a process that died cannot be listened on again until removed.
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        std::cout << "[Instance] socket=unavailable reason=\""
                  << server_.errorString().toStdString() << "\"" << std::endl;
    }
    return true;
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            if (socket->readLine() == openWindowRequest) {
                emit windowRequested();
                socket->write(confirmed);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::handOver(std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout.count());
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(openWindowRequest);
            socket.flush();
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            return socket.canReadLine() && socket.readLine() == confirmed;
        }
        // Not listening yet: the other process is still starting.
        QThread::msleep(50);
    }
    return false;
}

} // namespace qm::launch
