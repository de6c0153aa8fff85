// The Git listing reader, fed the zero-separated output of "ls-files -z", and the manifest of the
// records a scan would make from what it accepts. The listing either fails whole with
// pathEscapesRoot or gives sorted, distinct, UTF-8 NFC paths, each with the raw name it came
// from; and the one path rule holds end to end: a path the listing accepts is never refused by
// the manifest, backslashes and dots included, and it keeps its exact form there.

#include "fuzz/FuzzCheck.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/GitMetadata.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"
#include "repository_index/RepositorySecurity.hpp"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    using index::RepositorySecurityError;
    const auto bytes = fuzz::textOf(data, size);
    std::vector<index::GitVisiblePath> listing;
    try {
        listing = index::parseGitListing(bytes);
    } catch (const RepositorySecurityError& error) {
        fuzz::require(error.errorCase() == RepositorySecurityError::Case::pathEscapesRoot,
                      "the listing failed with another case");
        return 0;
    }
    std::vector<index::RepositoryFile> records;
    for (std::size_t at = 0; at < listing.size(); ++at) {
        const auto& entry = listing[at];
        fuzz::require(at == 0 || listing[at - 1].path < entry.path, "not sorted and distinct");
        fuzz::require(text::isValidUtf8(entry.rawPath), "a raw name that is not UTF-8");
        fuzz::require(entry.path == text::nfc(entry.rawPath),
                      "a key that is not the raw name's NFC");
        fuzz::require(index::RepositorySecurity::isSafeRelativePath(entry.path) &&
                          index::RepositorySecurity::isSafeRelativePath(entry.rawPath),
                      "an unsafe path listed");
        fuzz::require(bytes.find(std::string(entry.rawPath) + '\0') != std::string_view::npos ||
                          bytes.ends_with(entry.rawPath),
                      "a raw name Git did not list");
        index::RepositoryFile record;
        record.relativePath = entry.path;
        record.contentHash = std::to_string(at);
        record.status = index::RepositoryFileStatus::added;
        records.push_back(std::move(record));
    }
    std::map<std::string, std::string> manifest;
    try {
        manifest = index::RepositoryIndexWorker::reconciledManifest(records);
    } catch (const RepositorySecurityError&) {
        fuzz::fail("the manifest refused a path the listing accepted");
    }
    fuzz::require(manifest.size() == listing.size(), "the manifest lost or merged paths");
    for (const auto& entry : listing) {
        fuzz::require(manifest.contains(entry.path), "a path changed its form in the manifest");
    }
    return 0;
}
