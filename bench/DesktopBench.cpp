// Measures the X11 desktop layer under a private Xvfb with openbox: what one window-list
// snapshot costs (the meeting detector takes one every 3 s) for growing numbers of windows,
// and how long an activation takes until the window manager reports it.
// Prints `bench.<key>=<value>` lines.

#include "platform/desktop/Desktop.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The median shows the usual cost; the maximum keeps the single slow round that a median hides.
struct Spread {
    double medianMicroseconds;
    double maximumMicroseconds;
};

template <typename Work>
Spread measure(int rounds, Work&& work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Sorting puts the maximum last and the median in the middle; for 50 rounds the median is
    // index 25, the upper of the two middle values. At least one round is needed, or back() has no
    // element.
    std::ranges::sort(times);
    return {times[times.size() / 2], times.back()};
}

} // namespace

int main() {
    // Declared first and so destroyed last: the session and the windows use this display and must
    // be gone before it.
    const qm::testing::XvfbDisplay display;
    qm::desktop::DesktopSession session(display.name());
    std::vector<std::unique_ptr<qm::testing::TestWindow>> windows;
    for (const std::size_t count : {10U, 50U, 150U}) {
        // Windows are kept between steps, so the three steps add 10, 40 and 100.
        while (windows.size() < count) {
            const std::string title =
                "Window " + std::to_string(windows.size()) + " - Zoom Meeting";
            windows.push_back(std::make_unique<qm::testing::TestWindow>(
                display.name(), qm::testing::TestWindowSpec{.title = title,
                                                            .applicationName = "zoom",
                                                            .instanceName = "zoom",
                                                            .pid = 1000}));
        }
        // Keeps the size of the last list, printed beside count to show whether the snapshot saw
        // the windows created.
        std::size_t listed = 0;
        const Spread snapshot = measure(50, [&] { listed = session.onScreenWindows().size(); });
        std::printf("bench.windows=%zu bench.listed=%zu bench.snapshot_median_us=%.0f "
                    "bench.snapshot_max_us=%.0f\n",
                    count, listed, snapshot.medianMicroseconds, snapshot.maximumMicroseconds);
    }
    std::size_t next = 0;
    const Spread activation = measure(40, [&] {
        (void)session.activate(windows[next]->id());
        // 7 and 150 share no factor, so the 40 rounds reach 40 different windows (0, 7, ... 147,
        // then 4) and none asks for the window just activated.
        next = (next + 7) % windows.size();
    });
    std::printf("bench.activate_median_us=%.0f bench.activate_max_us=%.0f\n",
                activation.medianMicroseconds, activation.maximumMicroseconds);
    return 0;
}
