// The whole-file reader: whatever the content and the limit, it returns exactly the bytes of
// the file, or refuses a file over the limit with FileTooLarge; no other outcome.

#include "fuzz/FuzzCheck.hpp"
#include "platform/files/Files.hpp"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, rewritten for each input, so no disk is touched.
class MemoryFile {
public:
    MemoryFile()
        : fd_(::memfd_create("fuzz-read-file", MFD_CLOEXEC)) {
        qm::fuzz::require(fd_ >= 0, "memfd_create failed");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }

    void replace(std::string_view bytes) {
        qm::fuzz::require(::ftruncate(fd_, 0) == 0, "ftruncate failed");
        std::size_t written = 0;
        while (written < bytes.size()) {
            const auto result = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                                         static_cast<off_t>(written));
            qm::fuzz::require(result > 0, "pwrite failed");
            written += static_cast<std::size_t>(result);
        }
    }

    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

} // namespace

// The first two bytes choose the limit (all ones: no limit); the rest is the file's content.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    if (size < 2) {
        return 0;
    }
    static MemoryFile file;
    const auto chosen = static_cast<std::uintmax_t>(data[0] << 8 | data[1]);
    const auto limit = chosen == 0xFFFF ? files::noSizeLimit : chosen;
    const auto content = fuzz::textOf(data + 2, size - 2);
    file.replace(content);

    try {
        const auto read = files::readFile(file.path(), limit);
        fuzz::require(content.size() <= limit, "a file over the limit was read");
        fuzz::require(read == content, "the bytes read differ from the file");
    } catch (const files::FileTooLarge& error) {
        fuzz::require(content.size() > limit, "a file within the limit was refused");
        fuzz::require(error.size() == content.size(), "FileTooLarge reports the wrong size");
    }
    return 0;
}
