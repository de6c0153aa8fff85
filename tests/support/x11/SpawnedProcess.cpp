/*
 * Runs a child program in its own process group and reads its output line by line with a deadline.
 * The constructor prepares the strings, pipe and files before fork(), so the child only has to set
 * itself up and call execve(). readLine() keeps unread bytes in buffered_ between calls. running()
 * and stop() share reaped_: once it is set both return early, since the pid may by then belong to
 * another process.
 */
#include "support/x11/SpawnedProcess.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qm::testing {
namespace {

std::system_error systemError(const std::string& what) {
    return {errno, std::generic_category(), what};
}

// The pointers refer into `texts`, which must outlive the result and stay unchanged; execve()
// needs the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

std::optional<std::string> readLineFrom(int fd, std::string& buffer,
                                        std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered text is searched before the clock is checked, so a line already received is
        // returned even with a zero timeout. With "ready 7\npas" buffered, the caller gets "ready
        // 7" and "pas" stays for the next call.
        if (const auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of the stream or a read error; an unfinished last line stays in `buffer` and is not
        // returned.
        if (count <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

SpawnedProcess::SpawnedProcess(const SpawnOptions& options) {
    std::vector<std::string> argumentTexts{options.executable};
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentTexts = options.environment.entries();
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(environmentTexts);

    int pipeEnds[2] = {-1, -1};
    if (options.captureOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw systemError("pipe");
    }
    files::UniqueDescriptor readEnd(pipeEnds[0]);
    files::UniqueDescriptor writeEnd(pipeEnds[1]);
    const std::string logPath = options.logFile.empty() ? "/dev/null" : options.logFile.string();
    files::UniqueDescriptor log(
        ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    files::UniqueDescriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!log || !nothing) {
        throw systemError("open " + logPath);
    }
    // Taken before the fork, so the child can tell that its parent died before prctl() took
    // effect, in which case no death signal would come.
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) {
        throw systemError("fork");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Captured output goes to the pipe, while standard error goes to the log in both cases.
        const int output = writeEnd ? writeEnd.get() : log.get();
        if (options.passAsDescriptor3 >= 0) {
            // Moved out of the way first, so the dup2 calls below cannot clobber it.
            const int handed = ::fcntl(options.passAsDescriptor3, F_DUPFD_CLOEXEC, 10);
            if (handed < 0 || ::dup2(handed, 3) < 0) {
                ::_exit(127);
            }
        }
        if (::dup2(nothing.get(), 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(log.get(), 2) < 0) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_); // also here, so a stop right after the fork reaches the group
    // The parent's write end closes when the constructor returns, so readLine() sees the end of
    // the stream once the child's side is closed too.
    output_ = std::move(readEnd);
}

SpawnedProcess::~SpawnedProcess() {
    stop();
}

bool SpawnedProcess::running() {
    if (reaped_) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        ::kill(-pid_, SIGKILL); // whatever it left in its group
        return false;
    }
    return true;
}

std::optional<std::string> SpawnedProcess::readLine(std::chrono::milliseconds timeout) {
    if (!output_) {
        throw std::logic_error("SpawnedProcess::readLine needs captureOutput");
    }
    return readLineFrom(output_.get(), buffered_, timeout);
}

void SpawnedProcess::stop(std::chrono::milliseconds grace) {
    if (reaped_ || pid_ <= 0) {
        return;
    }
    ::kill(-pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    // Zero means the child still runs; it is polled because waitpid() has no timeout of its own.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid_, SIGKILL); // helpers the process started and left behind
    // Later calls, the destructor's included, return at once and send no signal to a pid that may
    // have been reused.
    reaped_ = true;
}

} // namespace qm::testing
