#pragma once

// Hands work from capture and recognizer threads to a QObject on its own (GUI) thread. The
// object detaches the relay as its destruction begins; from then on nothing more is posted, and
// what was posted but not yet run is dropped by Qt together with the object.

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace qm::voice {

class MainThreadRelay {
public:
    explicit MainThreadRelay(QObject* target)
        : target_(target) {}

    template <class Function>
    void post(Function&& function) {
        const std::lock_guard lock(mutex_);
        if (target_ != nullptr) {
            QMetaObject::invokeMethod(target_, std::forward<Function>(function),
                                      Qt::QueuedConnection);
        }
    }

    void detach() {
        const std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* target_;
};

} // namespace qm::voice
