/*
 * Header-only helpers shared by several drivers: a driver takes a Clock time, hands it to
 * secondsSince, and passes the result through fixed to print.
 */
#pragma once

// What the benchmark drivers print: "bench.<key>=<value>" lines, fixed decimals in the classic
// locale, and the process's peak resident memory.

#include <chrono>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace qm::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

inline long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmHWM:   5120 kB" gives 5120: stol skips the blanks and stops at the
        // unit.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB too, so the fallback needs no conversion.
    return usage.ru_maxrss;
}

inline void print(const std::string& key, const std::string& value) {
    // endl flushes, so figures already printed survive a later crash.
    std::cout << "bench." << key << "=" << value << std::endl;
}

inline std::string fixed(double value, int decimals = 3) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

} // namespace qm::bench
