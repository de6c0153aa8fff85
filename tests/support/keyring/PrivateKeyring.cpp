#include "support/keyring/PrivateKeyring.hpp"

#include "platform/process/Process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// The open policy lets any client own a name and call any other, which the keyring needs in order
// to claim org.freedesktop.secrets.
std::string busConfig(const fs::path& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Owns both ends of a pipe. A closed end is set to -1, so the destructor does not close a
// descriptor number that has since been reused.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these ends out of spawned programs. The copies that dup2 makes as a
        // child's descriptor 0 or 1 lack the flag and stay open.
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int which) {
        if (ends_[which] >= 0) {
            ::close(ends_[which]);
            ends_[which] = -1;
        }
    }
    int ends_[2] = {-1, -1};
};

} // namespace

// A long-running child: started with posix_spawn, its standard input and output optionally
// wired to pipes, ended with SIGTERM (then SIGKILL) and reaped when the object goes.
class PrivateKeyring::Child {
public:
    // argv must not be empty, and its first entry must be a full path because posix_spawn does not
    // search PATH. A null pipe connects that stream to /dev/null.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          Pipe* input, Pipe* output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input != nullptr) {
            posix_spawn_file_actions_adddup2(&actions, input->read(), 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        if (output != nullptr) {
            posix_spawn_file_actions_adddup2(&actions, output->write(), 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        // The arrays borrow the strings of argv and environment, which outlive the call, and each
        // must end with a null pointer.
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const auto& entry : environment) {
            env.push_back(const_cast<char*>(entry.c_str()));
        }
        env.push_back(nullptr);
        const int failed =
            ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number directly. Throwing here also means ~Child does not
        // run, so no signal is sent to a pid that was never filled in.
        if (failed != 0) {
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~Child() {
        ::kill(pid_, SIGTERM);
        // Allows 200 tries of 10 ms, about 2 s, for a normal exit before SIGKILL. The blocking
        // waitpid after that reaps the child so that no zombie is left.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

PrivateKeyring::PrivateKeyring(Mode mode)
    : folder_("qm-keyring") {
    const auto socket = folder_.path() / "bus";
    // The address names a socket on which nothing listens, so clients fail to connect instead of
    // finding the user's real session bus.
    if (mode == Mode::noBus) {
        address_ = "unix:path=" + socket.string();
        busVariable_ = std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", address_);
        return;
    }
    const auto config = folder_.write("bus.conf", busConfig(socket));
    const auto runtime = folder_.makeFolder("runtime");
    fs::permissions(runtime, fs::perms::owner_all);
    const auto home = folder_.makeFolder("home");
    // This is the children's whole environment, so the keyring stores its files below the
    // temporary folder and not in the user's home.
    const std::vector<std::string> environment = {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "GSETTINGS_BACKEND=memory",
    };

    Pipe addressOut;
    bus_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                                 "--config-file=" + config.string(), "--print-address=1"},
        environment, nullptr, &addressOut);
    // While the parent held a write end, the read below could not see end-of-file and would block
    // forever if dbus-daemon died before printing.
    addressOut.closeWrite();
    std::string line;
    char c = 0;
    // Reads byte by byte up to the newline. The running daemon may keep its end open, so waiting
    // for end-of-file could hang.
    while (::read(addressOut.read(), &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    if (line.empty()) {
        throw std::runtime_error("dbus-daemon gave no address");
    }
    address_ = line;
    busVariable_ = std::make_unique<ScopedVariable>("DBUS_SESSION_BUS_ADDRESS", address_);
    if (mode == Mode::noSecretService) {
        return;
    }

    // The first list was built before the address was known, so the keyring gets a copy with it
    // added.
    auto keyringEnvironment = environment;
    keyringEnvironment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    Pipe passwordIn;
    keyring_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/gnome-keyring-daemon",
                                                                "--foreground",
                                                                "--components=secrets", "--unlock"},
                                       keyringEnvironment, &passwordIn, nullptr);
    passwordIn.closeRead();
    const std::string_view secret(password);
    // A partial write counts as failure too, since the daemon would unlock with the wrong
    // password.
    if (::write(passwordIn.write(), secret.data(), secret.size()) !=
        static_cast<ssize_t>(secret.size())) {
        throw std::runtime_error("cannot hand gnome-keyring-daemon its password");
    }
    // The daemon reads the password until end-of-file, so this must come before the wait; with the
    // pipe left open the wait would run into its deadline.
    passwordIn.closeWrite();
    waitForSecretService();
}

// Defined here because destroying a unique_ptr to Child needs the complete class, which only this
// file has.
PrivateKeyring::~PrivateKeyring() = default;

// Takes exactly one argument, in dbus-send's type:value form such as "string:default".
// --print-reply makes dbus-send wait for the answer and fail on an error reply, which becomes an
// exception here.
std::string PrivateKeyring::dbusSend(const std::string& destination, const std::string& path,
                                     const std::string& method, const std::string& argument) const {
    process::Command command;
    command.executable = "/usr/bin/dbus-send";
    command.arguments = {
        "--bus=" + address_, "--print-reply", "--dest=" + destination, path, method, argument};
    command.workingDirectory = folder_.path().string();
    command.environment = process::Environment::current();
    const auto done = process::run(command, {std::chrono::seconds(20), {}});
    if (!done.succeeded()) {
        throw std::runtime_error("dbus-send " + method + " failed");
    }
    return done.standardOutput;
}

void PrivateKeyring::waitForSecretService() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // The login collection exists once the daemon has taken its password.
        const auto reply =
            dbusSend("org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets");
        // The alias is asked for only once the name has an owner. Before that the call could fail,
        // and the exception from dbusSend would end the wait early.
        if (reply.find("boolean true") != std::string::npos) {
            const auto alias =
                dbusSend("org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service.ReadAlias", "string:default");
            // An alias that is not set yet is answered with the path "/", so the loop goes on.
            if (alias.find("/collection/login") != std::string::npos) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("gnome-keyring-daemon did not come up on the private bus");
}

// Passes an array with one object path, the same login collection that waitForSecretService looks
// for. The reply is not examined; only a failed call throws.
void PrivateKeyring::lockLoginCollection() const {
    dbusSend("org.freedesktop.secrets", "/org/freedesktop/secrets",
             "org.freedesktop.Secret.Service.Lock",
             "array:objpath:/org/freedesktop/secrets/collection/login");
}

void PrivateKeyring::unlockLoginCollection() const {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        g_clear_error(&error);
        throw std::runtime_error("cannot connect to the private bus");
    }
    const auto call = [&](const char* interface, const char* method, GVariant* arguments) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
            arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
        if (reply == nullptr) {
            g_clear_error(&error);
            g_object_unref(connection);
            throw std::runtime_error(std::string("secret service ") + method + " failed");
        }
        return reply;
    };
    // The password travels in a plain session, which lives as long as this connection.
    GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                            g_variant_new("(sv)", "plain", g_variant_new_string("")));
    const gchar* session = nullptr;
    GVariant* output = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    const std::string_view secret(password);
    GVariant* value =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1);
    GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
    GVariant* unlocked = call(
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o(o@ay@ays))", "/org/freedesktop/secrets/collection/login", session,
                      parameters, value, "text/plain"));
    g_variant_unref(unlocked);
    g_variant_unref(output);
    g_variant_unref(opened);
    g_object_unref(connection);
}

} // namespace qm::testing
