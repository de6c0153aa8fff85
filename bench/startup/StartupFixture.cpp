// qm_startup_fixture <data-home> <megabytes>: writes one repository connection whose
// diagnostics file is about that large (a synthetic index of many files, symbols and edges)
// into the index store below <data-home>, and prints its id for the selection setting.

#include "platform/bookmarks/Bookmarks.hpp"
#include "repository_index/RepositoryIndexStore.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// The same seed and length give the same text. The snapshot relies on this: an edge can name
// another file by computing that file's id again from its index.
std::string hexDigits(std::size_t seed, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    std::size_t value = seed * 2654435761u + 12345;
    for (std::size_t i = 0; i < length; ++i) {
        // The arithmetic is unsigned and wraps on overflow, which is well defined and part of the
        // mixing.
        value = value * 6364136223846793005ull + 1442695040888963407ull;
        // The digit comes from the top four bits, because the low bits of such a generator repeat
        // after a few steps.
        text.push_back(digits[(value >> 60) & 15]);
    }
    return text;
}

// At 370 files of 2.7 KB each, one megabyte asked for gives about one megabyte of JSON. An
// argument of 10 makes 3700 files, 18500 symbols and 11100 edges; 0 makes none of them.
qm::index::RepositoryIndexSnapshot snapshotOfAbout(std::size_t megabytes) {
    using namespace qm::index;
    RepositoryIndexSnapshot snapshot;
    // About 2.7 KB of JSON per file with its five symbols and three edges.
    const std::size_t files = megabytes * 370;
    for (std::size_t f = 0; f < files; ++f) {
        RepositoryFile file;
        file.id = "qm_" + hexDigits(f, 32);
        // Fifty files share a module folder, so file 120 lies in module-2.
        file.relativePath =
            "packages/module-" + std::to_string(f / 50) + "/src/file-" + std::to_string(f) + ".ts";
        file.language = "typescript";
        file.contentHash = hexDigits(f + 1, 64);
        file.fileSize = static_cast<std::int64_t>(1000 + f % 9000);
        file.parserResult = "parsed";
        file.lineCount = static_cast<std::int64_t>(20 + f % 400);
        for (std::size_t s = 0; s < 5; ++s) {
            RepositorySymbol symbol;
            // Eight seeds are set aside per file for its five symbols, so no two symbols share
            // one: file 2 uses 16 to 20 and file 3 starts at 24.
            symbol.id = "qm_" + hexDigits(f * 8 + s, 32);
            symbol.fileLocalID = file.id;
            symbol.kind = RepositorySymbolKind::function;
            symbol.name = "handler" + std::to_string(s);
            symbol.setQualifiedName("module" + std::to_string(f) + ".handler" + std::to_string(s));
            symbol.startLine = static_cast<std::int64_t>(s * 10 + 1);
            symbol.endLine = symbol.startLine + 8;
            symbol.exported = s % 2 == 0;
            symbol.signatureHash = hexDigits(f * 8 + s + 7, 64);
            symbol.parserConfidence = 0.9;
            snapshot.symbols.push_back(std::move(symbol));
        }
        for (std::size_t e = 0; e < 3; ++e) {
            RepositoryEdge edge;
            edge.id = "qm_" + hexDigits(f * 4 + e + 99, 32);
            edge.kind = RepositoryEdgeKind::fileImportsFile;
            edge.sourceLocalID = file.id;
            // Each file imports the three after it, and the modulo wraps the end to the start: the
            // last file points to files 0, 1 and 2. Every target is therefore a file of this
            // snapshot.
            edge.targetLocalID = "qm_" + hexDigits((f + e + 1) % files, 32);
            edge.sourceFileID = file.id;
            edge.sourceLine = static_cast<std::int64_t>(e + 1);
            edge.confidence = 0.8;
            edge.resolutionStatus = "resolved";
            snapshot.edges.push_back(std::move(edge));
        }
        // The file is moved only now, because the loops above still read its id.
        snapshot.files.push_back(std::move(file));
    }
    snapshot.git.fingerprint = hexDigits(7, 64);
    snapshot.git.branch = "main";
    return snapshot;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qm_startup_fixture <data-home> <megabytes>\n";
        return 2;
    }
    // The variable must be set before the store is used, so that the index lands below this folder
    // and not in the user's own data.
    const std::filesystem::path dataHome = argv[1];
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const auto checkout = dataHome / "checkout";
    // Made first, so the bookmark below refers to a folder that exists.
    std::filesystem::create_directories(checkout);

    qm::index::LocalRepositoryConnection connection;
    // The seed is fixed, so every run prints the same id.
    connection.id = "qm_" + hexDigits(424242, 32);
    connection.localDisplayName = "checkout";
    connection.securityScopedBookmark = qm::bookmarks::createBookmark(checkout.string());
    connection.safeLocalDisplayPath = checkout.string();
    connection.createdAt = qm::time::LocalDate::now();
    connection.updatedAt = connection.createdAt;
    connection.bookmarkMode = qm::index::RepositoryBookmarkMode::nonSandboxedStandard;

    // Repeats the connection's id, bookmark, path and mode, so the saved diagnostics and the saved
    // connection describe the same repository.
    qm::index::RepositoryAuthorization authorization;
    authorization.id = connection.id;
    authorization.bookmark = connection.securityScopedBookmark;
    authorization.displayPath = connection.safeLocalDisplayPath;
    authorization.createdAt = connection.createdAt;
    authorization.bookmarkMode = connection.bookmarkMode;

    const qm::index::RepositoryIndexStore store;
    store.saveConnections({connection});
    store.saveDiagnostics(snapshotOfAbout(static_cast<std::size_t>(std::stoul(argv[2]))),
                          authorization);
    // Only the id goes to standard output, and only after both saves have returned, so a script
    // can capture it as it is.
    std::cout << connection.id << "\n";
    return 0;
}
