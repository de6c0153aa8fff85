// Measures the diagnostics file of a real checkout: the index run with and without saving it,
// its save beside a plain write and fsync of the same bytes, and its read.
//
//     qm_diagnostics_bench scan <repository> [threads]
//         the worker's scan alone
//     qm_diagnostics_bench run <repository> [threads] [reference]
//         the index run as the application state drives it once the worker returns: the scan,
//         the diagnostics save, the summary read back; "reference" saves through the
//         document writer (json::dump of toJson) instead of the streamed one
//     qm_diagnostics_bench write <data-home> <connection-id> [runs]
//         the saved file's snapshot saved again, streamed and through the document writer,
//         beside write + fsync of the same bytes into a new file of the same folder (best of
//         runs, interleaved)
//     qm_diagnostics_bench read <data-home> <connection-id> [runs]
//         the file read back by the store (the fast reader) and by the document reader (best
//         of runs); checks both give the same records and that the streamed writer gives the
//         file's bytes again
//
// The store's folder is "QuillmereCompanion/RepositoryIndex" below the data home (XDG_DATA_HOME
// for scan and run). Prints "bench.<key>=<value>" lines.

#include "BenchOutput.hpp"
#include "platform/files/Files.hpp"
#include "platform/files/UniqueDescriptor.hpp"
#include "platform/json/Json.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace qm::bench;
using namespace qm::index;
namespace fs = std::filesystem;

RepositoryIndexStore storeBelow(const fs::path& dataHome) {
    RepositoryFileManager manager;
    manager.dataHome = [dataHome]() -> std::optional<fs::path> {
        return dataHome;
    };
    return RepositoryIndexStore(manager);
}

RepositoryAuthorization grantOf(const std::string& id) {
    RepositoryAuthorization authorization;
    authorization.id = id;
    return authorization;
}

// The save as it was before the streamed writer: the whole document built, dumped to a string,
// then written.
void referenceSave(const RepositoryIndexStore& store, const RepositoryIndexSnapshot& snapshot,
                   const RepositoryAuthorization& authorization) {
    const auto folder = store.base();
    qm::files::createFolders(folder);
    qm::files::atomicWrite(folder / ("diagnostics-" + authorization.id + ".json"),
                           qm::json::dump(snapshot.toJson()));
}

RepositoryScanResult scanOnce(const fs::path& root, unsigned threads,
                              RepositoryAuthorization& authorization) {
    const RepositoryIndexer indexer;
    authorization = indexer.authorize(root, {});
    RepositoryIndexWorker::Options options;
    options.scan.threads = threads;
    RepositoryIndexWorker worker(indexer, RepositoryIndexStore(), options);
    return worker.scan(authorization, true, {}).get();
}

int scanRun(const fs::path& root, unsigned threads) {
    RepositoryAuthorization authorization;
    const auto started = Clock::now();
    const auto result = scanOnce(root, threads, authorization);
    const double seconds = secondsSince(started);
    print("scan.files", std::to_string(result.snapshot.files.size()));
    print("scan.symbols", std::to_string(result.snapshot.symbols.size()));
    print("scan.edges", std::to_string(result.snapshot.edges.size()));
    print("scan.seconds", fixed(seconds));
    print("scan.peakKiB", std::to_string(peakResidentKilobytes()));
    print("scan.connection", authorization.id);
    return 0;
}

int indexRun(const fs::path& root, unsigned threads, bool reference) {
    RepositoryAuthorization authorization;
    const RepositoryIndexStore store;
    const auto started = Clock::now();
    const auto result = scanOnce(root, threads, authorization);
    const double scanned = secondsSince(started);
    if (reference) {
        referenceSave(store, result.snapshot, authorization);
    } else {
        store.saveDiagnostics(result.snapshot, authorization);
    }
    const double saved = secondsSince(started);
    const auto summary = store.summary(authorization);
    const double seconds = secondsSince(started);
    print("run.writer", reference ? "document" : "streamed");
    print("run.seconds", fixed(seconds));
    print("run.scanSeconds", fixed(scanned));
    print("run.saveSeconds", fixed(saved - scanned));
    print("run.summaryRead", summary ? "yes" : "no");
    print("run.peakKiB", std::to_string(peakResidentKilobytes()));
    print("run.connection", authorization.id);
    print("run.bytes", std::to_string(fs::file_size(
                           store.base() / ("diagnostics-" + authorization.id + ".json"))));
    return 0;
}

// write + fsync of `bytes` into a new file of `folder`, as the save's own steps do, minus the
// encoding and the rename.
double plainWrite(const fs::path& folder, std::string_view bytes) {
    const auto path = folder / ("bench-plain-" + qm::files::randomUUID() + ".tmp");
    const auto started = Clock::now();
    qm::files::UniqueDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        throw qm::files::FileError("create", path, errno);
    }
    qm::files::writeAll(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0 || fd.close() != 0) {
        throw qm::files::FileError("sync", path, errno);
    }
    const double seconds = secondsSince(started);
    qm::files::removeFileIfExists(path);
    return seconds;
}

int writeRuns(const fs::path& dataHome, const std::string& id, int runs) {
    const auto store = storeBelow(dataHome);
    const auto authorization = grantOf(id);
    const auto file = store.base() / ("diagnostics-" + id + ".json");
    const auto bytes = qm::files::readFile(file);
    const auto snapshot = store.diagnostics(authorization);
    if (!snapshot) {
        throw std::runtime_error("the diagnostics file does not read");
    }
    double streamed = std::numeric_limits<double>::max();
    double document = streamed;
    double plain = streamed;
    for (int run = 0; run < runs; ++run) {
        plain = std::min(plain, plainWrite(store.base(), bytes));
        auto started = Clock::now();
        store.saveDiagnostics(*snapshot, authorization);
        streamed = std::min(streamed, secondsSince(started));
        started = Clock::now();
        referenceSave(store, *snapshot, authorization);
        document = std::min(document, secondsSince(started));
    }
    print("write.bytes", std::to_string(bytes.size()));
    print("write.plainSeconds", fixed(plain, 4));
    print("write.streamedSeconds", fixed(streamed, 4));
    print("write.documentSeconds", fixed(document, 4));
    print("write.sameBytes", qm::files::readFile(file) == bytes ? "yes" : "NO");
    return 0;
}

int readRuns(const fs::path& dataHome, const std::string& id, int runs) {
    const auto store = storeBelow(dataHome);
    const auto authorization = grantOf(id);
    const auto file = store.base() / ("diagnostics-" + id + ".json");
    double fast = std::numeric_limits<double>::max();
    double document = fast;
    std::optional<RepositoryIndexSnapshot> fastSnapshot;
    for (int run = 0; run < runs; ++run) {
        auto started = Clock::now();
        fastSnapshot = store.diagnostics(authorization);
        fast = std::min(fast, secondsSince(started));
        if (!fastSnapshot) {
            throw std::runtime_error("the diagnostics file does not read");
        }
        fastSnapshot.reset();
        started = Clock::now();
        const auto text = qm::files::readFile(file);
        const auto snapshot = qm::json::decodeText<RepositoryIndexSnapshot>(text);
        document = std::min(document, secondsSince(started));
    }
    print("read.fastSeconds", fixed(fast, 4));
    print("read.documentSeconds", fixed(document, 4));

    const auto bytes = qm::files::readFile(file);
    const auto reference = qm::json::decodeText<RepositoryIndexSnapshot>(bytes);
    const auto read = store.diagnostics(authorization);
    const bool same = read && read->files == reference.files &&
                      read->symbols == reference.symbols && read->edges == reference.edges &&
                      read->errors == reference.errors && read->excluded == reference.excluded &&
                      read->git == reference.git;
    print("read.sameRecords", same ? "yes" : "NO");
    print("read.referenceWritesFileBytes",
          qm::json::dump(reference.toJson()) == bytes ? "yes" : "NO");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: qm_diagnostics_bench scan|run <repository> [threads] [reference]\n"
                     "       qm_diagnostics_bench write|read <data-home> <connection-id> [runs]\n";
        return 2;
    }
    const std::string mode = argv[1];
    try {
        if (mode == "scan" || mode == "run") {
            const auto root = fs::canonical(argv[2]);
            const unsigned threads = argc > 3 ? static_cast<unsigned>(std::stoul(argv[3]))
                                              : std::max(1u, std::thread::hardware_concurrency());
            if (mode == "scan") {
                return scanRun(root, threads);
            }
            return indexRun(root, threads, argc > 4 && std::string(argv[4]) == "reference");
        }
        if ((mode == "write" || mode == "read") && argc > 3) {
            const int runs = argc > 4 ? std::stoi(argv[4]) : 5;
            return mode == "write" ? writeRuns(argv[2], argv[3], runs)
                                   : readRuns(argv[2], argv[3], runs);
        }
    } catch (const std::exception& error) {
        std::cerr << "qm_diagnostics_bench: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
