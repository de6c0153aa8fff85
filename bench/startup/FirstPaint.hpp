#pragma once

// Ends the process at the first paint of a chosen widget, printing how long it took since the
// driver exec'd the process (QM_BENCH_EXEC_US, microseconds since the epoch) and the peak
// resident memory so far.

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sys/resource.h>

namespace qm::bench {

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(std::function<bool(QObject*)> isTarget)
        : isTarget_(std::move(isTarget)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && isTarget_(watched)) {
            done_ = true;
            report();
            QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        }
        return false;
    }

private:
    static void report() {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const char* exec = std::getenv("QM_BENCH_EXEC_US");
        const long long started = exec ? std::atoll(exec) : now;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::cout << "bench.firstPaintMs=" << static_cast<double>(now - started) / 1000.0
                  << " bench.peakKB=" << usage.ru_maxrss << std::endl;
    }

    std::function<bool(QObject*)> isTarget_;
    bool done_ = false;
};

} // namespace qm::bench
