/*
 * Runs the real server program as a child process and checks its password handling from outside,
 * through its printed lines and HTTP sign-ins. The helper class spawns the program with its output
 * on a pipe, collects the printed values while a test waits for one, and ends the child when it
 * goes out of scope. A test waits for the address before it signs in, because the port is not
 * known beforehand.
 */
#include "platform/http/Http.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// quillmere-devserver running as a child process with its standard output on a pipe.
class DevServerProcess {
public:
    explicit DevServerProcess(std::vector<std::string> arguments)
        : arguments_(std::move(arguments)) {
        int fds[2];
        // Both ends close on exec, so the child keeps only the copy that adddup2 makes as its
        // standard output.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readEnd_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string program = QM_DEVSERVER_PATH;
        // argv points into program and arguments_, so neither may change before the spawn.
        std::vector<char*> argv{program.data()};
        for (auto& argument : arguments_) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ),
                  0);
        // After the spawn the parent closes its own write end; otherwise read would never report
        // end of file once the child has gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }

    ~DevServerProcess() {
        // The guard keeps kill from being called with -1, which would signal every process it may
        // reach. waitpid then collects the child, so it does not stay behind as a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(readEnd_);
    }

    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    // Reads "[DevServer] key=value" lines until `key` appears (or five seconds pass).
    std::string waitFor(const std::string& key) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Values from earlier reads are kept, so a key that arrived along with another one is
        // returned without reading again.
        while (!values_.contains(key) && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{readEnd_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) {
                continue;
            }
            char chunk[512];
            const auto count = ::read(readEnd_, chunk, sizeof chunk);
            if (count <= 0) {
                break;
            }
            output_.append(chunk, static_cast<std::size_t>(count));
            // A read can end in the middle of a line; the rest stays in output_ until its newline
            // comes.
            std::size_t end = 0;
            while ((end = output_.find('\n')) != std::string::npos) {
                const auto line = output_.substr(0, end);
                output_.erase(0, end + 1);
                // Splits at the last '=' and the blank before it: "[DevServer] generated
                // password=abc" gives the key password and the value abc.
                const auto equals = line.rfind('=');
                const auto blank = line.rfind(' ', equals);
                if (equals != std::string::npos && blank != std::string::npos) {
                    values_[line.substr(blank + 1, equals - blank - 1)] = line.substr(equals + 1);
                }
                lines_.push_back(line);
            }
        }
        // Looking up a missing key with [] alone would insert an empty value and make the next
        // wait for it return at once.
        return values_.contains(key) ? values_[key] : std::string();
    }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string output_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> lines_;
};

int signIn(const std::string& baseURL, const std::string& email, const std::string& password) {
    qm::http::Request request;
    request.method = "POST";
    request.url = baseURL + "/api/auth/login";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = qm::json::dump(qm::json::Value{{"email", email}, {"password", password}});
    return qm::http::send(request).status;
}

TEST(DevServerSystemTest, GeneratesAndPrintsAPasswordWhenNoneIsGiven) {
    DevServerProcess first({"--port", "0", "--email", "me@example.com"});
    DevServerProcess second({"--port", "0", "--email", "me@example.com"});
    const auto url = first.waitFor("listening");
    const auto password = first.waitFor("password");
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    ASSERT_GE(password.size(), 16u);
    EXPECT_NE(second.waitFor("password"), password); // generated anew, not built in
    EXPECT_EQ(signIn(url, "me@example.com", "wrong"), 401);
    EXPECT_EQ(signIn(url, "me@example.com", password), 200);
}

TEST(DevServerSystemTest, UsesTheGivenPasswordAndPrintsNone) {
    DevServerProcess server({"--port", "0", "--password", "given secret"});
    const auto url = server.waitFor("listening");
    ASSERT_FALSE(url.empty());
    // No --email was given, so the address is the program's default, read from its output.
    EXPECT_EQ(signIn(url, server.waitFor("email"), "given secret"), 200);
    for (const auto& line : server.lines()) {
        EXPECT_EQ(line.find("given secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("password"), std::string::npos) << line;
    }
}

} // namespace
