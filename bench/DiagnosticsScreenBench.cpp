// Times the Index Diagnostics screen on the GUI thread over the snapshot of a real checkout:
// building and painting its first frame, one keystroke in the file filter, and choosing a file.
//
//   qm_diagnostics_screen_bench <repo>
//
// Connects <repo> through the application state (settings and data in a private folder below
// $XDG_DATA_HOME and $XDG_CONFIG_HOME, which the caller sets), indexes it for real, then prints
// bench.<key>=<value> lines. Runs offscreen.

#include "screens/repository/IndexDiagnosticsView.hpp"
#include "state/AppState.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class OneFolder final : public qm::app::FolderChooser {
public:
    explicit OneFolder(std::filesystem::path folder)
        : folder_(std::move(folder)) {}
    std::optional<std::filesystem::path> chooseFolder(const QString&) override { return folder_; }

private:
    std::filesystem::path folder_;
};

double milliseconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figures(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

void print(const char* key, const Figures& value) {
    std::printf("bench.%s.medianMs=%.2f\nbench.%s.worstMs=%.2f\n", key, value.median, key,
                value.worst);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <repo>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    qm::app::AppStateServices services;
    services.folderChooser = std::make_shared<OneFolder>(argv[1]);
    qm::app::AppState state(std::move(services));
    QCoro::waitFor(state.chooseRepository());
    QCoro::waitFor(state.indexRepository(true));
    if (!state.repositorySnapshot()) {
        std::fprintf(stderr, "no snapshot: %s\n", state.errorMessage().value_or("?").c_str());
        return 1;
    }
    const auto& snapshot = *state.repositorySnapshot();
    std::printf("bench.files=%zu\nbench.symbols=%zu\nbench.edges=%zu\nbench.errors=%zu\n",
                snapshot.files.size(), snapshot.symbols.size(), snapshot.edges.size(),
                snapshot.errors.size());

    // First frame: build the screen, lay it out and paint it once.
    std::vector<double> firstFrame;
    for (int run = 0; run < 7; ++run) {
        firstFrame.push_back(milliseconds([&] {
            qm::screens::IndexDiagnosticsView view(state);
            view.resize(1280, 800);
            view.show();
            view.repaint();
        }));
    }
    print("firstFrame", figures(firstFrame));

    qm::screens::IndexDiagnosticsView view(state);
    view.resize(1280, 800);
    view.show();
    view.repaint();

    // Keystrokes: typing a query letter by letter and deleting it again, each followed by the
    // list's repaint.
    std::vector<double> keystrokes;
    const QString typed = QStringLiteral("lib/index");
    for (int round = 0; round < 3; ++round) {
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            keystrokes.push_back(milliseconds([&] {
                view.searchField().setText(typed.left(length));
                view.fileList().repaint();
            }));
        }
        for (qsizetype length = typed.size() - 1; length >= 0; --length) {
            keystrokes.push_back(milliseconds([&] {
                view.searchField().setText(typed.left(length));
                view.fileList().repaint();
            }));
        }
    }
    print("keystroke", figures(keystrokes));

    // Choosing files: the one with most symbols, and a spread of others, each painted.
    std::unordered_map<std::string, std::size_t> symbolCounts;
    for (const auto& symbol : snapshot.symbols) {
        ++symbolCounts[symbol.fileLocalID.str()];
    }
    std::vector<std::string> chosen;
    const auto busiest = std::max_element(
        symbolCounts.begin(), symbolCounts.end(),
        [](const auto& left, const auto& right) { return left.second < right.second; });
    chosen.push_back(busiest->first);
    for (std::size_t at = 0; at < snapshot.files.size(); at += snapshot.files.size() / 40 + 1) {
        chosen.push_back(snapshot.files[at].id);
    }
    std::vector<double> choices;
    double busiestMs = 0;
    for (std::size_t at = 0; at < chosen.size(); ++at) {
        const double spent = milliseconds([&] {
            view.chooseFile(QString::fromStdString(chosen[at]));
            view.repaint();
        });
        if (at == 0) {
            busiestMs = spent;
        }
        choices.push_back(spent);
    }
    print("chooseFile", figures(choices));
    std::printf("bench.chooseFile.busiestSymbols=%zu\nbench.chooseFile.busiestMs=%.2f\n",
                busiest->second, busiestMs);
    return 0;
}
