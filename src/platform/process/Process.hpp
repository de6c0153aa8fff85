#pragma once

// Runs one executable to completion and collects its standard output.
//
// The child gets /dev/null as standard input and standard error, a pipe as standard output and
// no other descriptor; it runs in a process group of its own so that a kill on time-out or stop
// also reaches whatever it started. No shell is involved.

#include "platform/process/Environment.hpp"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace qm::process {

struct Command {
    std::string executable;             // absolute path; no search along PATH
    std::vector<std::string> arguments; // after the program name
    std::string workingDirectory;       // absolute path
    Environment environment;            // the child's whole environment
};

struct RunLimits {
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    std::stop_token stop;
};

struct Completion {
    std::optional<int> exitCode; // absent when a signal ended the child
    std::optional<int> signal;   // the signal that ended it, if one did
    std::string standardOutput;  // the bytes as written

    bool succeeded() const { return exitCode == 0; }
    bool operator==(const Completion&) const = default;
};

class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The child could not be started (missing executable, unusable folder, no resources);
// code() is the errno value.
class LaunchError : public ProcessError {
public:
    LaunchError(const std::string& what, int code);
    int code() const { return code_; }

private:
    int code_;
};

// The child ran past its time limit and was killed.
class ProcessTimedOut : public ProcessError {
public:
    ProcessTimedOut()
        : ProcessError("process ran past its time limit and was killed") {}
};

// The stop token was set; the child was killed.
class ProcessStopped : public ProcessError {
public:
    ProcessStopped()
        : ProcessError("process was stopped") {}
};

// Runs the command and waits for it. Throws LaunchError, ProcessTimedOut, ProcessStopped, or
// ProcessError when reading or waiting fails. Safe to call from several threads at once.
Completion run(const Command& command, const RunLimits& limits = {});

} // namespace qm::process
