// quillmere-devserver: the fake workspace server with a demo workspace, for trying the
// application on one's own machine. Listens on 127.0.0.1 only.

#include "platform/crypto/Crypto.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view usage =
    "usage: quillmere-devserver [--port N] [--email ADDRESS] [--password TEXT]\n"
    "  --port      port on 127.0.0.1 (default 3000; 0 picks a free one)\n"
    "  --email     the account's e-mail (default demo@localhost)\n"
    "  --password  the account's password (default: a new random one, printed at start)\n";

// A readable random password: 20 characters from an unambiguous alphabet.
std::string generatePassword() {
    // The alphabet has 49 characters; look-alikes such as l and 1 or O and 0 are left out.
    static constexpr std::string_view alphabet =
        "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY34679";
    std::string password;
    for (const char c : qm::crypto::randomBytes(20)) {
        // The cast keeps the byte in 0 to 255 before the remainder picks an index: 200 gives 200 %
        // 49 = 4, the letter e.
        password.push_back(alphabet[static_cast<unsigned char>(c) % alphabet.size()]);
    }
    return password;
}

// Accepts plain decimal digits and returns nothing for other input; 0 passes and asks for a free
// port.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    // Five digits at most keep stoul from overflowing, and the digit check refuses signs and
    // blanks, which stoul itself would accept. 99999 gets through here and fails the range check
    // below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const auto value = std::stoul(std::string(text));
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

int main(int argc, char** argv) {
    qm::testing::ServerOptions options;
    options.port = 3000;
    options.account.email = "demo@localhost";
    // Stays empty unless --password is given, which later decides whether a password is generated
    // and printed.
    std::optional<std::string> password;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Checked before the test for a value, since help is the one option without one.
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << "missing value after " << argument << "\n" << usage;
            return 2;
        }
        const std::string_view value = argv[++i];
        if (argument == "--port") {
            const auto port = parsePort(value);
            if (!port) {
                std::cerr << "not a port: " << value << "\n";
                return 2;
            }
            options.port = *port;
        } else if (argument == "--email") {
            options.account.email = std::string(value);
        } else if (argument == "--password") {
            if (value.empty()) {
                std::cerr << "the password must not be empty\n";
                return 2;
            }
            password = std::string(value);
        } else {
            std::cerr << "unknown option " << argument << "\n" << usage;
            return 2;
        }
    }
    const bool generated = !password;
    options.account.password = generated ? generatePassword() : *password;
    options.seed = qm::testing::demoWorkspace();
    options.logRequests = true;

    // SIGINT and SIGTERM are blocked before the server starts its threads, so that neither ends
    // the process at once; they stay pending until sigwait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the server's threads inherit the mask

    try {
        qm::testing::FakeWorkspaceServer server(std::move(options));
        // std::endl flushes, which matters when the output is a pipe: a reader waiting for the
        // address could otherwise see nothing while the server sits in sigwait.
        std::cout << "[DevServer] listening=" << server.baseURL() << std::endl;
        std::cout << "[DevServer] email=" << server.account().email << std::endl;
        if (generated) {
            // Shown once so the person starting the server can sign in; never stored.
            std::cout << "[DevServer] generated password=" << server.account().password
                      << std::endl;
        }
        int received = 0;
        sigwait(&signals, &received);
        std::cout << "[DevServer] stopping signal=" << received << std::endl;
        // Joins the server's threads now; the destructor calls stop again and finds none left.
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "quillmere-devserver: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
