// Measures one full index run of a checkout through the indexing worker, and the floor: the
// files Git lists, each read once and hashed with SHA-256.
//
//     qm_index_bench index <repository> [threads] [snapshot-out]
//     qm_index_bench floor <repository> [threads]
//
// Prints "bench.<key>=<value>" lines; the worker's own stage log goes to standard output too.

#include "BenchOutput.hpp"
#include "platform/crypto/Crypto.hpp"
#include "platform/files/Files.hpp"
#include "platform/json/Json.hpp"
#include "platform/process/Process.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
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

int indexRun(const std::filesystem::path& root, unsigned threads, const std::string& snapshotOut) {
    using namespace qm::index;
    const RepositoryIndexer indexer;
    const auto authorization = indexer.authorize(root, {});
    RepositoryIndexWorker::Options options;
    options.scan.threads = threads;
    RepositoryIndexWorker worker(indexer, RepositoryIndexStore(), options);
    // Authorization and worker setup are left out of the time, so the figure is that of the scan
    // alone.
    const auto started = Clock::now();
    auto result = worker.scan(authorization, true, {}).get();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::uint64_t bytes = 0;
    std::size_t live = 0;
    for (const auto& file : result.snapshot.files) {
        bytes += static_cast<std::uint64_t>(file.fileSize);
        // Files with the status deleted still have a record in the snapshot; they are not counted
        // as live, so 10 records with 2 deleted give 8.
        live += file.status == RepositoryFileStatus::deleted ? 0 : 1;
    }
    print("index.threads", std::to_string(threads));
    print("index.files", std::to_string(live));
    print("index.bytes", std::to_string(bytes));
    print("index.symbols", std::to_string(result.snapshot.symbols.size()));
    print("index.edges", std::to_string(result.snapshot.edges.size()));
    print("index.excluded", std::to_string(result.snapshot.excluded.size()));
    print("index.seconds", fixed(seconds));
    print("index.filesPerSecond", fixed(static_cast<double>(live) / seconds, 0));
    // Megabytes here are 10^6 bytes: 50,000,000 bytes in 2 seconds print 25.0. The peak on the
    // next line is in units of 1024 bytes.
    print("index.megabytesPerSecond", fixed(static_cast<double>(bytes) / 1e6 / seconds, 1));
    print("index.peakKiB", std::to_string(peakResidentKilobytes()));
    // Written after the time and the peak were taken, because building the JSON text of a large
    // snapshot costs both.
    if (!snapshotOut.empty()) {
        std::ofstream(snapshotOut, std::ios::binary) << qm::json::dump(result.snapshot.toJson());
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
