// The atomic owner-only write under sudden death: a child process replaces one file in a loop
// and is killed with SIGKILL at a random moment, again and again. After every kill the file
// must hold the last content the child finished writing or the one it was writing, complete,
// and nothing it left behind may be readable by anyone but the owner.

#include "platform/files/Files.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm::files {
namespace {

// Generation `n` of the file: a size that changes from one generation to the next (up to
// 256 KiB, so a write can be caught half done) and bytes no other generation has at the same
// place, so any mix of two generations or a cut-off file differs from every generation.
std::string contentOf(std::uint64_t generation) {
    const auto size = static_cast<std::size_t>(1 + (generation * 7919) % (256 * 1024));
    std::string bytes = "generation " + std::to_string(generation) + "\n";
    bytes.reserve(size + bytes.size());
    std::uint64_t state = generation * 0x9E3779B97F4A7C15ULL + 1;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes.push_back(static_cast<char>(state & 0xFF));
    }
    return bytes;
}

// What the writer tells the parent, one record per step: the generation and whether its
// write is starting or done.
struct Progress {
    std::uint64_t generation = 0;
    std::uint64_t done = 0;
};

void sendAll(int fd, const Progress& progress) {
    const auto* bytes = reinterpret_cast<const char*>(&progress);
    std::size_t sent = 0;
    while (sent < sizeof progress) {
        const auto result = ::write(fd, bytes + sent, sizeof progress - sent);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            ::_exit(3);
        }
        sent += static_cast<std::size_t>(result);
    }
}

// The child's whole life: write generations from `first` on until killed. Never returns.
[[noreturn]] void writeForever(const std::filesystem::path& target, std::uint64_t first,
                               int report) {
    try {
        for (auto generation = first;; ++generation) {
            const auto content = contentOf(generation);
            sendAll(report, {generation, 0});
            atomicWrite(target, content);
            sendAll(report, {generation, 1});
        }
    } catch (...) {
        ::_exit(2);
    }
}

std::vector<Progress> readReports(int fd) {
    std::vector<Progress> reports;
    std::string buffer;
    std::array<char, 4096> chunk{};
    while (true) {
        const auto result = ::read(fd, chunk.data(), chunk.size());
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            break;
        }
        buffer.append(chunk.data(), static_cast<std::size_t>(result));
    }
    for (std::size_t at = 0; at + sizeof(Progress) <= buffer.size(); at += sizeof(Progress)) {
        Progress progress;
        std::memcpy(&progress, buffer.data() + at, sizeof progress);
        reports.push_back(progress);
    }
    return reports;
}

TEST(AtomicWriteCrash, KilledWriterLeavesOldOrNewCompleteContentAndNothingReadableByOthers) {
    const testing::TempFolder folder("qm-atomic-crash");
    const auto target = folder.path() / "state.json";
    atomicWrite(target, contentOf(0));

    std::random_device device;
    const auto seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseMicroseconds(0, 20000);

    constexpr int rounds = 300;
    std::uint64_t finished = 0; // the last generation known complete
    int killedMidWrite = 0;
    for (int round = 0; round < rounds; ++round) {
        std::array<int, 2> pipe{};
        ASSERT_EQ(::pipe(pipe.data()), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            ::close(pipe[0]);
            writeForever(target, finished + 1, pipe[1]);
        }
        ::close(pipe[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended on its own in round " << round << " (status " << status << ")";
        const auto reports = readReports(pipe[0]);
        ::close(pipe[0]);

        // The file may hold the last finished generation, or the one whose write had started.
        std::uint64_t inFlight = finished;
        for (const auto& report : reports) {
            if (report.done != 0) {
                finished = report.generation;
            }
            inFlight = report.generation;
        }
        if (inFlight != finished) {
            ++killedMidWrite;
        }
        const auto content = readFile(target);
        if (content != contentOf(finished) && content != contentOf(inFlight)) {
            FAIL() << "round " << round << ": the file holds " << content.size()
                   << " bytes that are neither generation " << finished << " nor " << inFlight
                   << " (it begins \"" << content.substr(0, content.find('\n')) << "\")";
        }
        if (content == contentOf(inFlight)) {
            finished = inFlight;
        }

        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            struct stat info {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode)) << entry.path();
            EXPECT_EQ(info.st_mode & 0077, 0U)
                << entry.path() << " is open to others in round " << round;
            if (entry.path() != target) {
                const auto name = entry.path().filename().string();
                EXPECT_TRUE(name.starts_with(".state.json.") && name.ends_with(".tmp"))
                    << "unexpected file " << name;
                std::filesystem::remove(entry.path());
            }
        }
    }
    // Without kills landing inside a write the test would prove nothing.
    EXPECT_GT(killedMidWrite, 0);
}

} // namespace
} // namespace qm::files
