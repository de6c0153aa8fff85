// The access-request queue file, whatever bytes it holds. Reading never throws and keeps every
// entry that reads; a read entry survives its JSON form; a change written over the file keeps
// the entries that were read, after the new one, within the queue's limit; and a file that did
// not read whole is first moved aside unchanged, so no entry is lost unseen.

#include "fuzz/FuzzCheck.hpp"
#include "fuzz/ScratchFolder.hpp"
#include "platform/files/Files.hpp"
#include "vault/VaultAccessRequest.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qm;
using vault::VaultAccessRequest;

// A folder in memory for the whole run, emptied before each input.
const std::filesystem::path& folder() {
    static const fuzz::ScratchFolder scratch("access-queue");
    return scratch.path();
}

void empty(const std::filesystem::path& path) {
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        std::filesystem::remove(entry.path());
    }
}

// Whether every byte of the file reads as entries, judged apart from the queue's own reader.
bool readsWhole(std::string_view bytes) {
    try {
        const auto document = json::parse(bytes);
        if (!document.is_array()) {
            return false;
        }
        for (const auto& element : document) {
            json::decode<VaultAccessRequest>(element);
        }
        return true;
    } catch (const json::DecodeError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::textOf(data, size);
    const auto& base = folder();
    empty(base);
    const auto file = base / "vault-access-requests.json";
    files::atomicWrite(file, bytes);

    const auto loaded = VaultAccessRequest::loadAll(file);
    for (const auto& request : loaded) {
        const auto back = json::decodeText<VaultAccessRequest>(json::dump(request.toJson()));
        fuzz::require(back == request, "a queued request changes through JSON");
    }
    const bool whole = readsWhole(bytes);

    const VaultAccessRequest added{vault::Uuid::random(),
                                   "Added",
                                   "fuzz",
                                   "a test",
                                   vault::VaultAccessRequestStatus::pending,
                                   time::LocalDate{1.5},
                                   std::nullopt};
    const auto result = VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& requests) {
            fuzz::require(requests == loaded, "the change saw another list than the reader");
            requests.insert(requests.begin(), added);
            return true;
        },
        file);
    fuzz::require(result.altered && result.written, "a change of a private file was not written");

    std::vector<VaultAccessRequest> expected{added};
    expected.insert(expected.end(), loaded.begin(), loaded.end());
    if (expected.size() > VaultAccessRequest::queueLimit) {
        expected.resize(VaultAccessRequest::queueLimit);
    }
    fuzz::require(VaultAccessRequest::loadAll(file) == expected,
                  "the written queue is not the new entry before the ones read");

    std::size_t asideCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("vault-access-requests.json.unreadable-")) {
            ++asideCount;
            fuzz::require(files::readFile(entry.path()) == bytes,
                          "the file moved aside differs from the one that did not read");
        }
    }
    fuzz::require(asideCount == (whole ? 0U : 1U),
                  whole ? "a file that read whole was moved aside"
                        : "a file that did not read whole was not kept");
    return 0;
}
