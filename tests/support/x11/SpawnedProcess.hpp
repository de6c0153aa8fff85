#pragma once

// A long-running helper process for a test (a display server, a window manager, a client),
// started in a process group of its own and stopped with that whole group: SIGTERM, then
// SIGKILL after a grace period. It also dies with the test process (PR_SET_PDEATHSIG), so a
// crashed test leaves no server behind. That signal follows the thread that started the
// process, so start it from one that outlives it (the test's own thread).

#include "platform/files/UniqueDescriptor.hpp"
#include "platform/process/Environment.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::testing {

struct SpawnOptions {
    std::string executable;             // absolute path
    std::vector<std::string> arguments; // after the program name
    process::Environment environment = process::Environment::current();
    // Standard output: read by the test through readLine() when set, else to `logFile`.
    bool captureOutput = false;
    std::filesystem::path logFile; // standard output and error; /dev/null when empty
    // A descriptor of the parent handed to the child as descriptor 3 (e.g. Xvfb -displayfd 3).
    int passAsDescriptor3 = -1;
};

class SpawnedProcess {
public:
    explicit SpawnedProcess(const SpawnOptions& options);
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();

    // The next line of standard output without its newline; none when the process closed its
    // output or `timeout` passed. Needs captureOutput.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // Ends the process group (SIGTERM, SIGKILL after `grace`) and reaps the process. Idempotent.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    files::UniqueDescriptor output_;
    std::string buffered_;
};

// Reads a line from `fd` (a pipe) into `buffer`, waiting at most `timeout`; shared by the
// fixtures that wait for a child's announcement.
std::optional<std::string> readLineFrom(int fd, std::string& buffer,
                                        std::chrono::milliseconds timeout);

} // namespace qm::testing
