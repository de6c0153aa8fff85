// The index run of a real checkout through the application state, and its reference in the
// same kind of process: the worker's scan alone.
//
//     qm_app_index_bench scan <repository> [threads]
//         a QCoreApplication and the worker's full scan, as the state's worker runs it
//     qm_app_index_bench run <repository> [threads]
//         an AppState with the folder connected; AppState::indexRepository(true) awaited to
//         its end: the scan, the diagnostics save, the summary read
//     qm_app_index_bench rerun <repository> [threads]
//         after `run` on the same data: a new AppState, as at the next start, reads the stored
//         snapshot and indexes again while it holds it, then once more over the snapshot that
//         run published; each peak is that of its own re-index
//
// Data and settings below XDG_DATA_HOME and XDG_CONFIG_HOME. Prints "bench.<key>=<value>".

#include "BenchOutput.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"
#include "state/AppState.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace qm::bench;
namespace fs = std::filesystem;

// Stands in for the folder dialog: the prompt text is ignored and the path from the constructor is
// returned on each call, so the optional is never empty and the run needs no user.
class TheFolder final : public qm::app::FolderChooser {
public:
    explicit TheFolder(fs::path folder)
        : folder_(std::move(folder)) {}
    std::optional<fs::path> chooseFolder(const QString&) override { return folder_; }

private:
    fs::path folder_;
};

// Drops the URL, so a request to open a page starts no browser while the clock runs.
class NoBrowser final : public qm::app::WebOpener {
public:
    void open(const QUrl&) override {}
};

qm::index::ScanOptions scanOptions(unsigned threads) {
    qm::index::ScanOptions options;
    options.threads = threads;
    return options;
}

int scanRun(const fs::path& root, unsigned threads) {
    using namespace qm::index;
    const RepositoryIndexer indexer;
    const auto authorization = indexer.authorize(root, {});
    RepositoryIndexWorker::Options options;
    options.scan = scanOptions(threads);
    RepositoryIndexWorker worker(indexer, RepositoryIndexStore(), options);
    // Authorizing the folder and building the worker come before the clock, so scan.seconds holds
    // the scan alone; get() blocks until its result is there and rethrows what the scan threw into
    // main's handler.
    const auto started = Clock::now();
    const auto result = worker.scan(authorization, true, {}).get();
    print("scan.seconds", fixed(secondsSince(started)));
    print("scan.symbols", std::to_string(result.snapshot.symbols.size()));
    // The peak covers the whole life of the process, so the figure also includes what was
    // allocated before the clock started.
    print("scan.peakKiB", std::to_string(peakResidentKilobytes()));
    return 0;
}

qm::app::AppStateServices servicesFor(const fs::path& root, unsigned threads) {
    qm::app::AppStateServices services;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    services.settings = std::make_shared<qm::app::Settings>(
        QString::fromStdString((fs::path(config ? config : "/tmp") / "qm-bench.ini").string()));
    services.folderChooser = std::make_shared<TheFolder>(root);
    services.webOpener = std::make_shared<NoBrowser>();
    services.scanOptions = scanOptions(threads);
    return services;
}

int indexAndPrint(qm::app::AppState& state, bool forceFull, const std::string& prefix) {
    const auto started = Clock::now();
    QCoro::waitFor(state.indexRepository(forceFull));
    const double seconds = secondsSince(started);
    const bool complete = state.repositorySnapshot().has_value() &&
                          state.lastSuccessfulRepositorySummary().has_value() &&
                          !state.errorMessage().has_value();
    print(prefix + ".seconds", fixed(seconds));
    print(prefix + ".complete", complete ? "yes" : "NO: " + state.repositoryProgress());
    print(prefix + ".symbols",
          std::to_string(complete ? state.repositorySnapshot()->symbols.size() : 0));
    print(prefix + ".peakKiB", std::to_string(peakResidentKilobytes()));
    print(prefix + ".residentKiB", std::to_string(residentKilobytes()));
    return complete ? 0 : 1;
}

int appRun(const fs::path& root, unsigned threads) {
    qm::app::AppState state(servicesFor(root, threads));
    QCoro::waitFor(state.chooseRepository());
    if (!state.repositoryAuthorization()) {
        std::cerr << "qm_app_index_bench: the folder was not connected: "
                  << state.errorMessage().value_or(state.repositoryProgress()) << "\n";
        return 1;
    }
    return indexAndPrint(state, true, "run");
}

// The next start on the same data: the stored snapshot is read and held while the user
// indexes again.
int appRerun(const fs::path& root, unsigned threads) {
    qm::app::AppState state(servicesFor(root, threads));
    if (state.isReadingStoredRepositorySnapshot()) {
        QEventLoop read;
        QObject::connect(&state, &qm::app::AppState::storedRepositorySnapshotRead, &read,
                         &QEventLoop::quit);
        read.exec();
    }
    if (!state.repositorySnapshot()) {
        std::cerr << "qm_app_index_bench: no stored snapshot; run `run` on this data first\n";
        return 1;
    }
    print("rerun.heldSymbols", std::to_string(state.repositorySnapshot()->symbols.size()));
    print("rerun.heldKiB", std::to_string(residentKilobytes()));
    if (!restartPeakResident()) {
        std::cerr << "qm_app_index_bench: the peak cannot be restarted here\n";
        return 1;
    }
    if (indexAndPrint(state, false, "rerun") != 0) {
        return 1;
    }
    // And once more, over the snapshot that run published.
    print("again.heldKiB", std::to_string(residentKilobytes()));
    restartPeakResident();
    return indexAndPrint(state, false, "again");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: qm_app_index_bench scan|run|rerun <repository> [threads]\n";
        return 2;
    }
    const std::string mode = argv[1];
    try {
        const auto root = fs::canonical(argv[2]);
        const unsigned threads = argc > 3 ? static_cast<unsigned>(std::stoul(argv[3]))
                                          : std::max(1u, std::thread::hardware_concurrency());
        if (mode == "scan") {
            return scanRun(root, threads);
        }
        if (mode == "run") {
            return appRun(root, threads);
        }
        if (mode == "rerun") {
            return appRerun(root, threads);
        }
    } catch (const std::exception& error) {
        std::cerr << "qm_app_index_bench: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
