#pragma once

// One application per user and data folder. The first launch takes a lock file in the user's
// runtime folder, named after the data folder, and listens on a local socket beside it; a
// later launch on the same data folder finds the lock taken, asks the running application
// through the socket for a new window, and exits. A lock left by a process that died is taken
// over (QLockFile sees that its process is gone), and so is the socket.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>

namespace qm::launch {

// The folder this application keeps its data in (the vault, the access requests, the index):
// "QuillmereCompanion" in the XDG data home, else in the private fallback folder.
std::filesystem::path dataFolder();

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Names the lock and socket after `dataFolder` (its absolute, normal form); takes nothing
    // yet.
    explicit SingleInstance(const std::filesystem::path& dataFolder, QObject* parent = nullptr);

    // True when this process now serves the data folder: the lock is held and the socket
    // listens (a socket that cannot listen is reported on standard output; the lock still
    // keeps a second application off the data). False when another process holds the lock.
    bool claim();

    // Asks the process that holds the lock for a new window; true once it has confirmed.
    // Tries until `timeout`, since that process may not listen yet.
    bool handOver(std::chrono::milliseconds timeout) const;

signals:
    // A later launch asked for a window.
    void windowRequested();

private:
    // `namePrefix`: the lock's and socket's path without their endings.
    SingleInstance(const QString& namePrefix, QObject* parent);
    void serve();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

} // namespace qm::launch
