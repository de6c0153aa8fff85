/*
 * Checks two parts of starting the application: that it stays usable when the broker cannot get
 * its port, and how command-line words become options. The first test occupies the port, opens a
 * window through ShellFixture, captures what the launch steps print and then signs in. The second
 * parses word lists without a window.
 */
#include "app/main/Companion.hpp"
#include "app/main/LaunchSteps.hpp"
#include "app/shell/ShellFixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::testing {
namespace {

class LaunchTest : public ::testing::Test, public ShellFixture {
protected:
    static void SetUpTestSuite() { guiApplication("offscreen"); }
};

// Holds the broker's port on the loopback interface, so the broker cannot listen.
class HeldPort {
public:
    explicit HeldPort(std::uint16_t port)
        : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sockaddr_in holds port and address in network byte order, hence the conversions.
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(socket_, 1) == 0;
    }
    ~HeldPort() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

private:
    int socket_;
    bool held_ = false;
};

TEST_F(LaunchTest, ABrokerThatCannotListenPrintsItsLineAndTheAppRunsOn) {
    // Whoever holds the port, the broker cannot have it: this socket, or another process.
    const HeldPort port(8765);
    auto& window = openWindow();
    ::testing::internal::CaptureStdout();
    launch::runLaunchSteps(window);
    // The capture ends here, so it covers only what the launch steps print.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Vault request broker unavailable: "), std::string::npos) << printed;
    EXPECT_TRUE(signIn(window));
}

TEST(LaunchArgumentsTest, ServerOptionAndErrors) {
    const auto parse = [](std::initializer_list<const char*> words) {
        // Takes the place of the program name that comes first in a real argument list.
        QStringList list{QStringLiteral("quillmere-companion")};
        for (const char* word : words) {
            list << QString::fromUtf8(word);
        }
        return launch::parseArguments(list);
    };
    EXPECT_EQ(parse({"--server", "http://127.0.0.1:3000"}).serverAddress, "http://127.0.0.1:3000");
    EXPECT_FALSE(parse({}).serverAddress.has_value());
    // A missing value and an unknown option both come back in the result's error field, so the
    // caller decides what to do.
    EXPECT_TRUE(parse({"--server"}).error.has_value());
    EXPECT_TRUE(parse({"--bogus"}).error.has_value());
    EXPECT_TRUE(parse({"--help"}).showHelp);
}

} // namespace
} // namespace qm::testing
