// Measures one full index run of a checkout through the indexing worker, and the floor: the
// files Git lists, each read once and hashed with SHA-256.
//
//     qm_index_bench index <repository> [threads] [snapshot-out]
//     qm_index_bench floor <repository> [threads]
//
// Prints "bench.<key>=<value>" lines, the stage times among them; the worker's own stage log
// goes to standard output too. With QM_INDEX_BENCH_RERUN set, `index` runs a second time while
// it holds the first run's snapshot and prints that run's peak beside the first one's.

#include "BenchOutput.hpp"
#include "platform/crypto/Crypto.hpp"
#include "platform/files/Files.hpp"
#include "platform/json/StreamWriter.hpp"
#include "platform/process/Process.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace qm::bench;

// Lists tracked files (-c) and untracked ones (-o) minus the ignored ones. -z ends each path with
// a NUL and leaves it unquoted, so names with newlines or special characters arrive as they are on
// disk.
std::vector<std::string> gitFiles(const std::filesystem::path& root) {
    qm::process::Command command;
    command.executable = "/usr/bin/git";
    command.arguments = {"ls-files", "-c", "-o", "--exclude-standard", "-z"};
    command.workingDirectory = root.string();
    command.environment = qm::process::Environment::current();
    const auto result = qm::process::run(command);
    std::vector<std::string> paths;
    std::string current;
    for (const char c : result.standardOutput) {
        // A NUL closes the current path: "a.cpp", NUL, "b/c.h", NUL gives two entries. Empty
        // pieces are dropped, since they would name the root itself.
        if (c == '\0') {
            if (!current.empty()) {
                paths.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    return paths;
}

int floorRun(const std::filesystem::path& root, unsigned threads) {
    // The listing by Git is inside the measured time, as are the start and the end of the threads.
    const auto started = Clock::now();
    const auto paths = gitFiles(root);
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::size_t> files{0};
    std::atomic<std::uint64_t> digestBits{0};
    const auto work = [&] {
        while (true) {
            // Hands each index to exactly one thread without a lock. With 3 paths and 2 threads, 0
            // to 2 are read, and each thread stops at its own first index past the end, 3 or 4.
            const auto index = next.fetch_add(1);
            if (index >= paths.size()) {
                return;
            }
            try {
                const auto content = qm::files::readFile(root / paths[index]);
                const auto digest = qm::crypto::sha256Hex(content);
                // Gives the digest a use, so the hash is not work without a result; the combined
                // value is not printed.
                digestBits.fetch_xor(static_cast<std::uint64_t>(digest[0]));
                // Reached only after reading and hashing succeeded, so a path that throws adds to
                // neither bytes nor files.
                bytes += content.size();
                ++files;
            } catch (const std::exception&) {
                // links to folders, vanished files
            }
        }
    };
    {
        // The calling thread works too, so 4 threads start 3 here, and 0 or 1 start none. The
        // jthreads join when this block ends, so the time and the totals below are read after the
        // last file.
        std::vector<std::jthread> pool;
        for (unsigned i = 1; i < threads; ++i) {
            pool.emplace_back(work);
        }
        work();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    print("floor.threads", std::to_string(threads));
    print("floor.files", std::to_string(files.load()));
    print("floor.bytes", std::to_string(bytes.load()));
    print("floor.seconds", fixed(seconds));
    print("floor.peakKiB", std::to_string(peakResidentKilobytes()));
    return 0;
}

// The time from each progress report to the next, summed per stage in full precision: the
// worker's log rounds each report to a millisecond, which for per-file reports is most of it.
class StageClock {
public:
    void report(const qm::index::RepositoryIndexProgress& progress) {
        const auto now = Clock::now();
        auto& stage = stages_[progress.stage];
        stage.seconds += std::chrono::duration<double>(now - last_).count();
        ++stage.reports;
        last_ = now;
    }

    void print() const {
        for (const auto& [name, stage] : stages_) {
            qm::bench::print("index.stage." + name + ".seconds", fixed(stage.seconds, 6));
            qm::bench::print("index.stage." + name + ".reports", std::to_string(stage.reports));
        }
    }

private:
    struct Stage {
        double seconds = 0;
        std::size_t reports = 0;
    };
    Clock::time_point last_ = Clock::now();
    std::map<std::string, Stage> stages_;
};

struct IndexRun {
    qm::index::RepositoryScanResult result;
    double seconds = 0;
};

IndexRun indexOnce(qm::index::RepositoryIndexWorker& worker,
                   const qm::index::RepositoryAuthorization& authorization, StageClock& stages,
                   std::shared_ptr<const qm::index::RepositoryIndexSnapshot> published = {}) {
    const auto started = Clock::now();
    auto result = worker
                      .scan(
                          authorization, true,
                          [&](const qm::index::RepositoryIndexProgress& progress) {
                              stages.report(progress);
                          },
                          {}, {}, std::move(published))
                      .get();
    return IndexRun{std::move(result), secondsSince(started)};
}

void writeSnapshot(const qm::index::RepositoryIndexSnapshot& snapshot,
                   const std::function<void(std::string_view)>& sink) {
    qm::json::StreamWriter writer(sink);
    snapshot.writeJson(writer);
    writer.flush();
}

// Writes the snapshot's JSON into `file` from a child process: the writer's buffers, and what
// the allocator keeps of them, are the child's, so this process's memory stays as the run left
// it for the re-run that follows.
void writeSnapshotFromChild(const qm::index::RepositoryIndexSnapshot& snapshot, std::FILE* file) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot start the process that writes the first snapshot");
    }
    if (child == 0) {
        try {
            writeSnapshot(snapshot, [&](std::string_view piece) {
                std::fwrite(piece.data(), 1, piece.size(), file);
            });
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(std::fflush(file) == 0 && std::ferror(file) == 0 ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the first snapshot could not be written");
    }
}

// Whether the snapshot's JSON is byte for byte the text in `file` (from its start), compared
// as it is written, so neither is held whole.
bool sameJson(const qm::index::RepositoryIndexSnapshot& snapshot, std::FILE* file) {
    std::rewind(file);
    bool same = true;
    std::string expected;
    writeSnapshot(snapshot, [&](std::string_view piece) {
        expected.resize(piece.size());
        same = same && std::fread(expected.data(), 1, piece.size(), file) == piece.size() &&
               expected == piece;
    });
    return same && std::fgetc(file) == EOF;
}

int indexRun(const std::filesystem::path& root, unsigned threads, const std::string& snapshotOut) {
    using namespace qm::index;
    const RepositoryIndexer indexer;
    const auto authorization = indexer.authorize(root, {});
    RepositoryIndexWorker::Options options;
    options.scan.threads = threads;
    RepositoryIndexWorker worker(indexer, RepositoryIndexStore(), options);
    StageClock stages;
    auto run = indexOnce(worker, authorization, stages);
    const auto& snapshot = run.result.snapshot;
    const double seconds = run.seconds;
    std::uint64_t bytes = 0;
    std::size_t live = 0;
    for (const auto& file : snapshot.files) {
        bytes += static_cast<std::uint64_t>(file.fileSize);
        live += file.status == RepositoryFileStatus::deleted ? 0 : 1;
    }
    print("index.threads", std::to_string(threads));
    print("index.files", std::to_string(live));
    print("index.bytes", std::to_string(bytes));
    print("index.symbols", std::to_string(snapshot.symbols.size()));
    print("index.edges", std::to_string(snapshot.edges.size()));
    print("index.excluded", std::to_string(snapshot.excluded.size()));
    print("index.seconds", fixed(seconds));
    print("index.filesPerSecond", fixed(static_cast<double>(live) / seconds, 0));
    print("index.megabytesPerSecond", fixed(static_cast<double>(bytes) / 1e6 / seconds, 1));
    print("index.peakKiB", std::to_string(peakResidentKilobytes()));
    stages.print();
    if (!snapshotOut.empty()) {
        // Through the streamed writer, as the store saves it: the document form of this
        // snapshot is several times its size.
        std::ofstream out(snapshotOut, std::ios::binary);
        writeSnapshot(snapshot,
                      [&](std::string_view piece) { out.write(piece.data(), std::ssize(piece)); });
    }
    // A second full run while the first one's snapshot is still held, as the application
    // holds its published snapshot while it re-indexes: the run reads it, and it is handed
    // over when the run's snapshot is completed, as the application does when it publishes.
    if (std::getenv("QM_INDEX_BENCH_RERUN") != nullptr) {
        const auto firstPeak = peakResidentKilobytes();
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> first(std::tmpfile(), &std::fclose);
        if (!first) {
            throw std::runtime_error("no temporary file for the first snapshot");
        }
        writeSnapshotFromChild(snapshot, first.get());
        const bool ownPeak = restartPeakResident();
        auto held = std::make_shared<RepositoryIndexSnapshot>(std::move(run.result.snapshot));
        StageClock again;
        auto second = indexOnce(worker, authorization, again, held);
        const auto completing = Clock::now();
        held.reset();
        second.result.reused.completeInto(second.result.snapshot);
        const double completion = secondsSince(completing);
        const auto rerunPeak = peakResidentKilobytes();
        print("index.rerun.seconds", fixed(second.seconds + completion));
        print("index.rerun.completeSeconds", fixed(completion));
        print("index.rerun.peakKiB", std::to_string(rerunPeak));
        print("index.rerun.peakOwn", ownPeak ? "yes" : "no (includes the first run's)");
        print("index.rerun.peakRatio",
              fixed(static_cast<double>(rerunPeak) / static_cast<double>(firstPeak), 2));
        print("index.rerun.snapshot",
              sameJson(second.result.snapshot, first.get()) ? "identical" : "DIFFERENT");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: qm_index_bench index|floor <repository> [threads] [snapshot-out]\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::filesystem::path root = std::filesystem::canonical(argv[2]);
    // The count of processors may be unknown and come back as 0; max then leaves one thread.
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::stoul(argv[3]))
                                      : std::max(1u, std::thread::hardware_concurrency());
    try {
        if (mode == "floor") {
            return floorRun(root, threads);
        }
        if (mode == "index") {
            // Without a fourth argument the path is empty and no snapshot is written. The floor
            // mode does not look at it.
            return indexRun(root, threads, argc > 4 ? argv[4] : "");
        }
    } catch (const std::exception& error) {
        std::cerr << "qm_index_bench: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
