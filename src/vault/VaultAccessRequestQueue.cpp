// The queue file operations of VaultAccessRequest.

#include "platform/files/Files.hpp"
#include "vault/AdvisoryFileLock.hpp"
#include "vault/VaultAccessRequest.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace qm::vault {
namespace {

namespace fs = std::filesystem;

// Fifty short entries are a few kilobytes; even fifty requests of the broker's largest size
// stay well below this. Anything larger is not a queue file of ours.
constexpr std::uintmax_t queueFileLimit = 16 * 1024 * 1024;

// The one process-wide queue lock: every change of any queue file holds it from its read to
// the end of its write. Constant-initialized, so it outlives every thread that may use it.
constinit std::mutex queueLock;

struct QueueRead {
    std::vector<VaultAccessRequest> requests;
    // False when a file is there but not every byte of it could be read as entries.
    bool whole = true;
};

QueueRead readQueue(const fs::path& file) {
    if (file.empty()) {
        return {};
    }
    std::optional<std::string> bytes;
    try {
        bytes = files::readFileIfExists(file, queueFileLimit);
    } catch (const std::exception&) {
        return {{}, false};
    }
    if (!bytes) {
        return {};
    }
    json::Value document;
    try {
        document = json::parse(*bytes);
    } catch (const json::DecodeError&) {
        return {{}, false};
    }
    if (!document.is_array()) {
        return {{}, false};
    }
    QueueRead read;
    read.requests.reserve(document.size());
    for (std::size_t index = 0; index < document.size(); ++index) {
        try {
            read.requests.push_back(
                json::decode<VaultAccessRequest>(document[index], json::elementPath("", index)));
        } catch (const std::exception&) {
            // One entry a newer or damaged writer left behind must not cost the others.
            read.whole = false;
        }
    }
    return read;
}

std::vector<VaultAccessRequest> firstEntries(std::vector<VaultAccessRequest> requests) {
    if (requests.size() > VaultAccessRequest::queueLimit) {
        requests.resize(VaultAccessRequest::queueLimit);
    }
    return requests;
}

void logLine(const std::string& line) {
    std::cout << "[VaultAccessRequests] " << line << std::endl;
}

enum class KeptAside { linked, moved, gone, failed };

// Keeps the bytes of a file that did not read whole under `aside` before it is replaced. A
// second link where the file system has them, so that the file stays in place should the write
// that replaces it fail; else a rename.
KeptAside keepAside(const fs::path& file, const fs::path& aside) {
    if (::link(file.c_str(), aside.c_str()) == 0) {
        return KeptAside::linked;
    }
    if (errno != ENOENT && ::rename(file.c_str(), aside.c_str()) == 0) {
        return KeptAside::moved;
    }
    const int code = errno;
    if (code == ENOENT) {
        return KeptAside::gone;
    }
    logLine("keep_aside_failed path=" + file.string() + " errno=" + std::to_string(code));
    return KeptAside::failed;
}

} // namespace

fs::path VaultAccessRequest::requestQueueURL() {
    try {
        const auto base = files::dataHome();
        const fs::path folder = base ? *base : files::privateFallbackFolder();
        return folder / "QuillmereCompanion" / "vault-access-requests.json";
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<VaultAccessRequest> VaultAccessRequest::loadAll(const fs::path& file) {
    return readQueue(file).requests;
}

bool VaultAccessRequest::saveAll(const std::vector<VaultAccessRequest>& requests,
                                 const fs::path& file) {
    if (file.empty()) {
        logLine("write_failed reason=no_location");
        return false;
    }
    try {
        const std::size_t count = std::min(requests.size(), queueLimit);
        json::Value list = json::Value::array();
        for (std::size_t index = 0; index < count; ++index) {
            list.push_back(requests[index].toJson());
        }
        const auto bytes = json::dump(list);
        files::createFolders(file.parent_path());
        // Written as 0600 from the first byte; never wider, not even for a moment.
        files::atomicWrite(file, bytes);
        return true;
    } catch (const std::exception& error) {
        logLine(std::string("write_failed error=") + error.what());
        return false;
    }
}

VaultAccessRequestModification VaultAccessRequest::modifyAll(const Change& change,
                                                             const fs::path& file) {
    const std::scoped_lock processLock(queueLock);

    std::optional<AdvisoryFileLock> instanceLock;
    if (!file.empty()) {
        try {
            files::createFolders(file.parent_path());
            instanceLock.emplace(fs::path(file.string() + ".lock"));
        } catch (const std::exception& error) {
            logLine(std::string("lock_failed error=") + error.what());
        }
    }

    QueueRead read = readQueue(file);
    VaultAccessRequestModification result;
    result.altered = change(read.requests);
    if (!result.altered) {
        result.requests = std::move(read.requests);
        return result;
    }
    result.requests = firstEntries(std::move(read.requests));
    // Without the lock another instance could interleave, so nothing is written.
    if (!instanceLock) {
        return result;
    }
    std::optional<fs::path> aside;
    auto kept = KeptAside::gone;
    if (!read.whole) {
        aside = file.string() + ".unreadable-" + files::randomUUID();
        kept = keepAside(file, *aside);
        if (kept == KeptAside::failed) {
            return result;
        }
    }
    result.written = saveAll(result.requests, file);
    if (kept == KeptAside::linked && !result.written) {
        // The file is still in place and is kept aside again by the next change that writes.
        ::unlink(aside->c_str());
    } else if (kept != KeptAside::gone) {
        logLine("kept_unreadable_file path=" + file.string() + " as=" + aside->string());
    }
    return result;
}

} // namespace qm::vault
