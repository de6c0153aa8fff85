/*
 * Starts a child with posix_spawn and follows it in one loop that reads its output, checks the
 * limits and reaps it. run() makes the pipe, spawn() turns the Command into file actions,
 * attributes and null-terminated arrays, and Child then owns the pid. From that point each way out
 * of run(), by return or by exception, passes through Child's destructor. Output is gathered in
 * one string and handed to the Completion together with the decoded wait status.
 */
#include "platform/process/Process.hpp"

#include "platform/files/UniqueDescriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::process {
namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(int code) {
    return std::strerror(code);
}

// Owns the C object, so that a throw from a later require() still destroys it. Copying is off
// because two owners would destroy it twice.
class FileActions {
public:
    FileActions() {
        if (const int error = posix_spawn_file_actions_init(&actions_); error != 0) {
            throw LaunchError("cannot prepare the child: " + errnoText(error), error);
        }
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (const int error = posix_spawnattr_init(&attributes_); error != 0) {
            throw LaunchError("cannot prepare the child: " + errnoText(error), error);
        }
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// The posix_spawn setup functions return their error number instead of setting errno, so the
// result is passed in directly; step names the failing setting in the message.
void require(int error, const char* step) {
    if (error != 0) {
        throw LaunchError(
            std::string("cannot prepare the child (") + step + "): " + errnoText(error), error);
    }
}

// Builds the array form posix_spawn expects: {"ls", "-l"} becomes two pointers and a closing
// nullptr. The pointers borrow from texts, which must stay alive and unchanged until the spawn has
// returned.
std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const auto& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A started child that is always reaped: killed (with its group) first unless it was waited
// for already.
class Child {
public:
    explicit Child(pid_t pid)
        : pid_(pid) {}
    ~Child() {
        if (!reaped_) {
            kill();
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The negative pid addresses the whole group, whose id equals the child's pid because of the
    // process group set in spawn(). Call it only before the child is reaped: until then the number
    // cannot pass to another process.
    void kill() const { ::kill(-pid_, SIGKILL); }

    // Reaps the child if it has exited; true then, with its status.
    bool poll(int& status) {
        // WNOHANG gives 0 while the child still runs. That and EINTR both lead to false, and the
        // loop in run() asks again.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return true;
        }
        if (done < 0 && errno != EINTR) {
            throw ProcessError("cannot wait for the child: " + errnoText(errno));
        }
        return false;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

// Reads what is available now; false at end of file.
bool drain(int fd, std::string& into) {
    char buffer[65536];
    while (true) {
        // The descriptor must be non-blocking, as EAGAIN is how an emptied pipe that still has a
        // writer ends this loop. A blocking one would hang here, out of reach of the stop token
        // and the deadline.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        }
        throw ProcessError("cannot read the child's output: " + errnoText(errno));
    }
}

pid_t spawn(const Command& command, int outputWriteEnd) {
    FileActions actions;
    require(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
            "stdin");
    // File actions run in the order they are added. The pipe has to be copied to stdout before the
    // closefrom step closes its original number; the copy does not carry the close-on-exec flag.
    require(posix_spawn_file_actions_adddup2(actions.get(), outputWriteEnd, STDOUT_FILENO),
            "stdout");
    require(
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0),
        "stderr");
    // Nothing of ours reaches the child, whatever other threads open meanwhile.
    require(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
            "closefrom");
    // Applies in the child only, so the working directory shared by this process's threads stays
    // as it is.
    require(posix_spawn_file_actions_addchdir_np(actions.get(), command.workingDirectory.c_str()),
            "chdir");

    SpawnAttributes attributes;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // Blocked and ignored signals survive exec, so both are reset; otherwise the child would
    // inherit whatever this process has set up.
    require(posix_spawnattr_setsigmask(attributes.get(), &none), "signal mask");
    require(posix_spawnattr_setsigdefault(attributes.get(), &all), "signal defaults");
    // 0 makes the child the leader of a new group with its own pid as the id, which Child::kill
    // relies on.
    require(posix_spawnattr_setpgroup(attributes.get(), 0), "process group");
    // A setting whose flag is absent here is ignored by posix_spawn.
    require(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETPGROUP),
            "flags");

    std::vector<std::string> argv;
    argv.reserve(command.arguments.size() + 1);
    argv.push_back(command.executable);
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    const auto argvPointers = pointersTo(argv);
    const auto envPointers = pointersTo(command.environment.entries());

    pid_t pid = -1;
    const int error = posix_spawn(&pid, command.executable.c_str(), actions.get(), attributes.get(),
                                  argvPointers.data(), envPointers.data());
    if (error != 0) {
        throw LaunchError("cannot start " + command.executable + ": " + errnoText(error), error);
    }
    return pid;
}

// waitpid without WUNTRACED reports only ended children, so one of the two branches applies. Exit
// code 3 gives exitCode 3; a SIGKILL gives signal 9 and no exitCode, so succeeded() is false.
Completion completionOf(int status, std::string output) {
    Completion completion;
    if (WIFEXITED(status)) {
        completion.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        completion.signal = WTERMSIG(status);
    }
    completion.standardOutput = std::move(output);
    return completion;
}

} // namespace

LaunchError::LaunchError(const std::string& what, int code)
    : ProcessError(what)
    , code_(code) {}

Completion run(const Command& command, const RunLimits& limits) {
    if (command.executable.empty() || command.executable.front() != '/') {
        throw LaunchError("executable must be an absolute path", EINVAL);
    }
    int ends[2];
    // Close-on-exec from the start, so that a process started by another thread meanwhile does not
    // keep an inherited end open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw LaunchError("cannot make a pipe: " + errnoText(errno), errno);
    }
    files::UniqueDescriptor readEnd(ends[0]);
    files::UniqueDescriptor writeEnd(ends[1]);
    // Only the reading end becomes non-blocking; the child writes to an ordinary blocking pipe.
    if (::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) != 0) {
        throw LaunchError("cannot set up the pipe: " + errnoText(errno), errno);
    }

    // Taken before the spawn, so the time needed to start the child counts against the limit.
    const auto deadline = Clock::now() + limits.timeLimit;
    Child child(spawn(command, writeEnd.get()));
    // As long as this process held a writing end, the pipe would never report end of file.
    writeEnd.reset();

    std::string output;
    bool open = true;
    int status = 0;
    // Short poll slices keep the stop token and the deadline responsive; the pipe is read all
    // along so a child with much output never blocks on a full pipe.
    constexpr int sliceMilliseconds = 20;
    std::chrono::microseconds pause(100);
    while (true) {
        // The limits are tested before the child is polled, the stop token first. With both due
        // the caller gets ProcessStopped, and a child that ended just as its time ran out still
        // counts as timed out.
        if (limits.stop.stop_requested()) {
            child.kill();
            throw ProcessStopped();
        }
        if (Clock::now() >= deadline) {
            child.kill();
            throw ProcessTimedOut();
        }
        if (open) {
            pollfd wanted{readEnd.get(), POLLIN, 0};
            const int ready = ::poll(&wanted, 1, sliceMilliseconds);
            if (ready < 0 && errno != EINTR) {
                throw ProcessError("cannot poll the child's output: " + errnoText(errno));
            }
            // A hang-up without data also counts as ready; drain() then reads 0 bytes and open
            // becomes false.
            if (ready > 0) {
                open = drain(readEnd.get(), output);
            }
            // Reaping comes before the last drain: in the other order, bytes written between that
            // drain and the exit would be lost.
            if (child.poll(status)) {
                // Whatever the child wrote is in the pipe now; a descendant that still holds
                // the pipe open is not waited for.
                if (open) {
                    drain(readEnd.get(), output);
                }
                return completionOf(status, std::move(output));
            }
        } else {
            if (child.poll(status)) {
                return completionOf(status, std::move(output));
            }
            // The child usually exits right after closing its output; one that lingers is
            // looked at less and less often.
            std::this_thread::sleep_for(pause);
            // The pause doubles through 100, 200, 400 and so on to 12800 microseconds, then stays
            // at 20000.
            pause = std::min(pause * 2, std::chrono::microseconds(sliceMilliseconds * 1000));
        }
    }
}

} // namespace qm::process
