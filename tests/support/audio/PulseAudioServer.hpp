#pragma once

// A private PulseAudio daemon for one test process: its own runtime, state and config folders
// in a temporary folder, the native protocol on a private socket (anonymous access), and two
// 16 kHz mono null sinks. "microphone_feed" stands in for the microphone (the default source is
// its monitor) and "speakers" is the default sink (what system-audio capture hears through its
// monitor). While the server lives, PULSE_SERVER points this process's libpulse clients at it.

#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::testing {

class PulseAudioServer {
public:
    static constexpr const char* microphoneSink = "microphone_feed";
    static constexpr const char* speakersSink = "speakers";

    // Starts the daemon and waits (up to 15 s) until it accepts clients; throws otherwise.
    PulseAudioServer();
    ~PulseAudioServer(); // stops the daemon and waits for it
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    const std::string& address() const { return address_; }

    // Plays 16 kHz mono samples into `sink` and returns once they have been played (in real
    // time, as a sound card would).
    void play(const std::string& sink, const std::vector<std::int16_t>& samples) const;

    // How many record streams (source outputs) the server has open now.
    int recordStreamCount() const;

    // Stops the daemon now (to show a server going away); the destructor then does nothing.
    void stop();

private:
    TempFolder folder_{"qm-pulse"};
    std::string address_;
    pid_t daemon_ = -1;
    std::optional<ScopedVariable> server_;
};

// The samples of a headerless 16-bit little-endian file, such as Debian's goforward.raw.
std::vector<std::int16_t> readRawSamples(const std::filesystem::path& file);

// Debian's pocketsphinx-testdata recording of "go forward ten meters" (16 kHz mono).
std::filesystem::path goForwardRecording();

// Silence of the given length at 16 kHz.
std::vector<std::int16_t> silence(double seconds);

} // namespace qm::testing
