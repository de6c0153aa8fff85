#include "platform/process/Process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace qm::process {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Command shell(std::string script, std::vector<std::string> extra = {}) {
    Command command{"/bin/sh", {"-c", std::move(script), "sh"}, "/", Environment::current()};
    command.arguments.insert(command.arguments.end(), extra.begin(), extra.end());
    return command;
}

TEST(Process, PassesArgumentsWithoutAShellAndReportsExit) {
    struct Case {
        Command command;
        Completion expected;
    };
    const Case cases[] = {
        {shell("printf '%s|' \"$@\"", {"a", "b c", "$HOME", "*"}), {0, {}, "a|b c|$HOME|*|"}},
        {shell("printf 'x\\0y'"), {0, {}, std::string("x\0y", 3)}},
        {shell("echo partial; exit 3"), {3, {}, "partial\n"}},
        {shell("kill -TERM $$"), {{}, 15, ""}},
        {shell("echo a; exec >&-; sleep 0.2; exit 4"), {4, {}, "a\n"}}, // exits after closing
        {Command{"/bin/pwd", {}, "/tmp", Environment::current()}, {0, {}, "/tmp\n"}},
        {Command{"/usr/bin/env", {}, "/", Environment().set("ONLY", "this")},
         {0, {}, "ONLY=this\n"}},
    };
    for (const auto& c : cases) {
        const auto completion = run(c.command);
        EXPECT_EQ(completion, c.expected) << c.command.arguments.at(0);
        EXPECT_EQ(completion.succeeded(), c.expected.exitCode == 0);
    }
}

TEST(Process, ChildSeesOnlyNullInputNullErrorAndThePipe) {
    // A descriptor of ours without close-on-exec must still not reach the child.
    const int leaky = ::open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaky, 3);
    const auto completion =
        run(shell("echo noise >&2; cat; ls /proc/$$/fd; readlink /proc/$$/fd/0 /proc/$$/fd/2"));
    ::close(leaky);
    EXPECT_EQ(completion.standardOutput, "0\n1\n2\n/dev/null\n/dev/null\n");
}

TEST(Process, ReadsLargeOutputWhole) {
    const auto completion = run(shell("head -c 20000000 /dev/zero; echo end"));
    ASSERT_EQ(completion.standardOutput.size(), 20'000'004u);
    EXPECT_EQ(completion.standardOutput.substr(20'000'000), "end\n");
}

TEST(Process, DoesNotWaitForDescendantsHoldingTheOutput) {
    const auto started = std::chrono::steady_clock::now();
    const auto completion = run(shell("sleep 3 & echo done"));
    EXPECT_EQ(completion.standardOutput, "done\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(Process, RefusesWhatCannotStart) {
    struct Case {
        Command command;
        int code;
    };
    const Case cases[] = {
        {Command{"/nonexistent/tool", {}, "/", {}}, ENOENT},
        {Command{"sh", {}, "/", {}}, EINVAL},
        {Command{"/bin/sh", {}, "/nonexistent/folder", {}}, ENOENT},
        {Command{"/tmp", {}, "/", {}}, EACCES},
    };
    for (const auto& c : cases) {
        try {
            run(c.command);
            ADD_FAILURE() << c.command.executable << " in " << c.command.workingDirectory;
        } catch (const LaunchError& error) {
            EXPECT_EQ(error.code(), c.code) << c.command.executable << ": " << error.what();
        }
    }
}

bool processGone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string self, name, state;
    return !(stat >> self >> name >> state) || state == "Z";
}

TEST(Process, TimeLimitKillsTheChildAndWhatItStarted) {
    const fs::path marker =
        fs::temp_directory_path() / ("qm-process-" + std::to_string(::getpid()));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(run(shell("sleep 30 & echo $! > \"$1\"; wait", {marker.string()}),
                     {.timeLimit = 300ms, .stop = {}}),
                 ProcessTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    std::string grandchild;
    std::ifstream(marker) >> grandchild;
    fs::remove(marker);
    ASSERT_FALSE(grandchild.empty());
    for (int i = 0; i < 100 && !processGone(grandchild); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(processGone(grandchild));
}

TEST(Process, StopTokenKillsPromptly) {
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        source.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(run(shell("sleep 30"), {.timeLimit = 60s, .stop = source.get_token()}),
                 ProcessStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    stopper.join();
}

} // namespace
} // namespace qm::process
