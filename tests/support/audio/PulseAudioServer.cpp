/*
 * Runs a throw-away pulseaudio process and plays and inspects audio through it. The constructor
 * writes a startup script, forks the daemon with an environment confined to the temporary folder,
 * polls with real client connections until one succeeds, and then sets PULSE_SERVER. play and
 * recordStreamCount reach the daemon through address_ instead of that variable, and both need a
 * daemon that has not been stopped. daemon_ ties the lifetime together: a positive value is a
 * child still to be reaped, -1 means there is none.
 */
#include "support/audio/PulseAudioServer.hpp"

#include "platform/files/Files.hpp"
#include "platform/process/Process.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::testing {
namespace {

// unique_ptr skips the deleter for a null pointer, so a failed connection needs no special
// handling.
struct SimpleDeleter {
    void operator()(pa_simple* simple) const { pa_simple_free(simple); }
};
using Simple = std::unique_ptr<pa_simple, SimpleDeleter>;

// Returns an empty pointer on failure, with the reason in error. The constructor takes that as
// "not ready yet", while play turns it into an exception.
Simple connectPlayback(const std::string& address, const char* sink, int& error) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
    // A call application's latency (50 ms), not the server's default of seconds, so what is
    // played reaches the sink's monitor as it plays.
    pa_buffer_attr buffering{};
    // All bits set tells PulseAudio to choose the value itself; tlength is the one field fixed
    // here.
    buffering.maxlength = static_cast<std::uint32_t>(-1);
    // 50,000 microseconds of 16,000 two-byte samples per second are 0.05 * 32,000 = 1600 bytes.
    buffering.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(50'000, &spec));
    buffering.prebuf = static_cast<std::uint32_t>(-1);
    buffering.minreq = static_cast<std::uint32_t>(-1);
    buffering.fragsize = static_cast<std::uint32_t>(-1);
    return Simple(pa_simple_new(address.c_str(), "qm-test-player", PA_STREAM_PLAYBACK, sink,
                                "test audio", &spec, nullptr, &buffering, &error));
}

} // namespace

PulseAudioServer::PulseAudioServer() {
    const auto& root = folder_.path();
    const auto socket = root / "native";
    address_ = "unix:" + socket.string();
    // The sinks use the same rate and channel count as connectPlayback, so samples are not
    // resampled or remixed on the way. The set-default lines come last because they name sinks
    // that must already be loaded.
    const std::string script = "load-module module-native-protocol-unix socket=" + socket.string() +
                               " auth-anonymous=1\n"
                               "load-module module-null-sink sink_name=" +
                               microphoneSink + " rate=16000 channels=1\n" +
                               "load-module module-null-sink sink_name=" + speakersSink +
                               " rate=16000 channels=1\n" + "set-default-sink " + speakersSink +
                               "\n" + "set-default-source " + microphoneSink + ".monitor\n";
    const auto config = folder_.write("default.pa", script);
    folder_.makeFolder("runtime");
    folder_.makeFolder("state");
    const auto log = root / "pulseaudio.log";

    // These strings are built before the fork and stay alive in the child, which hands only their
    // c_str pointers to execve.
    const std::string home = "HOME=" + root.string();
    const std::string runtime = "XDG_RUNTIME_DIR=" + (root / "runtime").string();
    const std::string pulseRuntime = "PULSE_RUNTIME_PATH=" + (root / "runtime").string();
    const std::string state = "PULSE_STATE_PATH=" + (root / "state").string();
    const std::string configHome = "XDG_CONFIG_HOME=" + (root / "config").string();
    const std::string configArgument = config.string();
    const std::string logPath = log.string();

    // Read before the fork, so that the child has the original parent's id to compare with.
    const pid_t parent = ::getpid();
    daemon_ = ::fork();
    if (daemon_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (daemon_ == 0) {
        // The daemon goes with the test process, even when the test dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers a parent that dies after the prctl call. If it died earlier, the
        // child already has another parent, the ids differ and it leaves by itself.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        std::FILE* output = std::freopen(logPath.c_str(), "w", stderr);
        (void)output;
        // This list replaces the inherited environment instead of adding to it, so a PULSE_SERVER
        // or home folder set for the test process does not reach the daemon.
        const char* const environment[] = {home.c_str(),  runtime.c_str(),    pulseRuntime.c_str(),
                                           state.c_str(), configHome.c_str(), "LANG=C",
                                           nullptr};
        // -n: no default script; root is allowed in per-user mode (it only warns).
        const char* const arguments[] = {"pulseaudio",
                                         "-n",
                                         "-F",
                                         configArgument.c_str(),
                                         "--daemonize=no",
                                         "--system=false",
                                         "--exit-idle-time=-1",
                                         "--use-pid-file=false",
                                         "--realtime=false",
                                         "--high-priority=false",
                                         "--disallow-module-loading=false",
                                         "--log-target=stderr",
                                         nullptr};
        ::execve("/usr/bin/pulseaudio", const_cast<char* const*>(arguments),
                 const_cast<char* const*>(environment));
        ::_exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (true) {
        int error = 0;
        // The socket file alone does not prove readiness; a connection that succeeds does. That
        // trial connection is closed at once, and error goes unread because a failure here just
        // means another round.
        if (std::filesystem::exists(socket) && connectPlayback(address_, speakersSink, error)) {
            break;
        }
        int status = 0;
        // WNOHANG gives 0 while the daemon runs. Getting its pid back means it has ended and is
        // now reaped, so the id is dropped and cannot be signalled later.
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
            daemon_ = -1;
            throw std::runtime_error("pulseaudio exited at start; see " + logPath);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the daemon has to be ended
            // here.
            stop();
            throw std::runtime_error("pulseaudio did not accept clients within 15 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Set last, so a failed start leaves the variable untouched. It stays set after an explicit
    // stop(), so clients then meet a server that is gone until this object is destroyed.
    server_.emplace("PULSE_SERVER", address_);
}

PulseAudioServer::~PulseAudioServer() {
    stop();
}

void PulseAudioServer::stop() {
    // Makes a repeated call do nothing, and keeps kill away from 0 and -1, which would signal the
    // whole process group or every process it may reach.
    if (daemon_ <= 0) {
        return;
    }
    ::kill(daemon_, SIGTERM);
    int status = 0;
    // A signal can interrupt the blocking wait, so EINTR alone is retried; any other error ends
    // the loop.
    while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
    }
    daemon_ = -1;
}

void PulseAudioServer::play(const std::string& sink,
                            const std::vector<std::int16_t>& samples) const {
    int error = 0;
    const Simple player = connectPlayback(address_, sink.c_str(), error);
    if (!player) {
        throw std::runtime_error(std::string("cannot play into the test sink: ") +
                                 pa_strerror(error));
    }
    // The length is in bytes: one second is 16,000 samples, so 32,000. Writing only hands the data
    // over; the drain waits until it has been played, and without it freeing the connection could
    // cut off the end.
    if (pa_simple_write(player.get(), samples.data(), samples.size() * sizeof(std::int16_t),
                        &error) < 0 ||
        pa_simple_drain(player.get(), &error) < 0) {
        throw std::runtime_error(std::string("playing test audio failed: ") + pa_strerror(error));
    }
}

int PulseAudioServer::recordStreamCount() const {
    process::Command command;
    command.executable = "/usr/bin/pactl";
    command.arguments = {"--server=" + address_, "list", "short", "source-outputs"};
    command.workingDirectory = folder_.path().string();
    command.environment.set("HOME", folder_.path().string()).set("LANG", "C");
    const auto completion = process::run(command);
    if (!completion.succeeded()) {
        throw std::runtime_error("pactl failed");
    }
    // The short listing has one line per stream, so two open streams give two newlines and a
    // result of 2, and empty output gives 0.
    int lines = 0;
    for (const char c : completion.standardOutput) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

std::vector<std::int16_t> readRawSamples(const std::filesystem::path& file) {
    const std::string bytes = files::readFile(file);
    // Integer division drops an odd last byte: 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        // Going through unsigned char prevents sign extension. Bytes FE FF become 0xFE | 0xFF00 =
        // 0xFFFE, which is -2 as a signed sample, whatever the host's byte order.
        const auto low = static_cast<unsigned char>(bytes[2 * index]);
        const auto high = static_cast<unsigned char>(bytes[2 * index + 1]);
        samples[index] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8U)));
    }
    return samples;
}

std::filesystem::path goForwardRecording() {
    return "/usr/share/pocketsphinx/test/data/goforward.raw";
}

std::vector<std::int16_t> silence(double seconds) {
    // The count is cut to a whole number: 0.5 s gives 8000 samples. seconds must not be negative,
    // as that has no defined conversion to size_t.
    return std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 16000.0), 0);
}

} // namespace qm::testing
