#pragma once

// What the benchmark drivers print: "bench.<key>=<value>" lines, fixed decimals in the classic
// locale, and the process's peak resident memory.

#include <chrono>
#include <fstream>
#include <iostream>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace qm::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// Sets the peak resident memory back to what is resident now, so that the next peak read is
// that of what runs from here; false where the kernel does not allow it.
inline bool restartPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return !clear.fail();
}

// A "Vm…:" line of /proc/self/status in kilobytes; absent where it has none.
inline std::optional<long> statusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return std::nullopt;
}

inline long residentKilobytes() {
    return statusKilobytes("VmRSS").value_or(0);
}

inline long peakResidentKilobytes() {
    if (const auto peak = statusKilobytes("VmHWM")) {
        return *peak;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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
