/*
 * Starts an Xvfb child and learns its display number through a pipe. The server inherits the write
 * end and is told its number with -displayfd; the constructor reads the other end until a newline,
 * the end of the pipe or the deadline. Only a complete line sets name_; otherwise the child is
 * ended and the constructor throws. The destructor ends and reaps the server.
 */
#include "support/xvfb/XvfbDisplay.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qm::testing {

namespace {

void stopProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

XvfbDisplay::XvfbDisplay(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Only the read end is closed on exec: the server must inherit the write end.
    const int readEnd = fds[0];
    const int writeEnd = fds[1];
    ::fcntl(readEnd, F_SETFD, FD_CLOEXEC);

    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(writeEnd);
    std::vector<std::string> arguments{"Xvfb", "-displayfd", fd,    "-screen", "0",
                                       screen, "-nolisten",  "tcp", "-noreset"};
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(spawned));
    }

    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The line may come in pieces, such as "1" and then "2\n"; the time left is worked out anew
    // for each.
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{readEnd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[16];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        // Zero means the server has gone: the parent closed its own write end above, so no other
        // holder keeps the pipe open.
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(readEnd);
    if (number.empty() || number.back() != '\n') {
        // A constructor that throws gets no destructor call, so the child is reaped here.
        stopProcess(pid_);
        throw std::runtime_error("Xvfb did not report a display");
    }
    number.pop_back();
    name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ > 0) {
        stopProcess(pid_);
    }
}

} // namespace qm::testing
