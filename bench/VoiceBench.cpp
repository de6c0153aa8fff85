// The voice core and recognizer on real inputs:
//   formatter  - CompanionTextFormatter over ~8 MB of spoken-style transcript (automatic mode
//                and the bullets layout), MB/s; then 1 MB of such text with words outside
//                ASCII, plain and with 100 KB whitespace runs, in every mode, seconds
//                (also alone as formatter-non-ascii);
//   recognize  - Debian's pocketsphinx-testdata recordings (goforward, numbers, something and the
//                five librivox passages) decoded by two recognition tasks at once (microphone and
//                system audio), fed as fast as they decode: CPU seconds per audio second of each
//                stream, and the wall-clock real-time factor.
// Prints bench.<key>=<value> lines.

#include "platform/files/Files.hpp"
#include "platform/speech/SpeechRecognizer.hpp"
#include "voice/CompanionTextFormatter.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// CPU time of the whole process, user and kernel together, over its threads, so decoding done on
// worker threads is counted too. Only the difference of two calls is meaningful as the cost of a
// stretch of work.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Joins whole seconds and microseconds: tv_sec 2 with tv_usec 500000 gives 2.5.
    const auto of = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// Repeats whole phrases until the text holds at least `bytes` bytes, so it can run past that by
// part of a phrase and a newline. The text is the same on every run, which keeps timings
// comparable.
std::string transcript(std::size_t bytes) {
    const char* const lines[] = {
        "um so I think we should ship it comma you know before friday period what do you think ",
        "can you hear me new line who is there question mark ",
        "shopping list bullet milk bullet eggs new line thanks ",
        "number one buy milk number two call mom new paragraph ",
        "the meeting starts at 10:30 and the price is 3.5 dollars full stop ",
        "basically the roadmap colon ship the beta semicolon then iterate exclamation point ",
        "honestly I mean we sort of agreed on the design kind of yesterday ",
        "go forward ten meters and then turn left at the second corridor comma please ",
    };
    std::string text;
    for (std::size_t index = 0; text.size() < bytes; ++index) {
        text += lines[index % std::size(lines)];
        // A line break follows every fifth phrase. As 5 and 8 share no factor, the break moves
        // through all eight phrases (indexes 4, 9, 14 end with phrases 4, 1, 6) before the pattern
        // repeats after 40.
        if (index % 5 == 4) {
            text += "\n";
        }
    }
    return text;
}

// The same kind of text with words outside ASCII (accents, curly quotes, a dash), which the
// formatter runs through its Unicode path; `whitespaceRun` bytes of blanks, tabs and newlines
// are put in after every 300 KB when non-zero.
std::string nonAsciiTranscript(std::size_t bytes, std::size_t whitespaceRun) {
    const char* const lines[] = {
        "um so the caf\u00e9 menu comma you know the cr\u00e8me br\u00fbl\u00e9e period ",
        "\u201cwho\u2019s there\u201d question mark new line na\u00efve question ",
        "bullet point sch\u00f6n bullet Z\u00fcrich \u2014 new line danke ",
        "number one r\u00e9sum\u00e9 number two fa\u00e7ade new paragraph ",
        "\u00e7a va full stop the price is 3.5 \u20ac exclamation point ",
    };
    // Stays empty when `whitespaceRun` is 0, which is what turns the insertion below off.
    std::string run;
    for (std::size_t index = 0; run.size() < whitespaceRun; ++index) {
        // The newline test comes first, so it wins where both match: index 4 gives a tab, 16 a
        // newline, and 84, which fits both patterns, a newline.
        run += index % 17 == 16 ? '\n' : (index % 5 == 4 ? '\t' : ' ');
    }
    std::string text;
    // The threshold is compared with the size including runs already put in. With 1,048,576 bytes
    // and runs of 100,000, three runs go in, just past 300,000, 600,000 and 900,000, leaving about
    // 200 KB of words between them. A run has to stay shorter than this step, or the text would
    // already be past the next threshold and take another run after a single phrase.
    std::size_t nextRun = 300'000;
    for (std::size_t index = 0; text.size() < bytes; ++index) {
        text += lines[index % std::size(lines)];
        if (!run.empty() && text.size() >= nextRun) {
            text += run;
            nextRun += 300'000;
        }
    }
    return text;
}

// Times every mode on the plain text and then on the text with runs, each built once and shared by
// the modes. Reports seconds, not a rate, so a mode that slows down on long runs shows directly
// against its plain figure.
void benchNonAsciiFormatter() {
    const qm::voice::CompanionTextFormatter formatter;
    for (const std::size_t whitespaceRun : {std::size_t{0}, std::size_t{100'000}}) {
        const std::string text = nonAsciiTranscript(1u << 20, whitespaceRun);
        for (const auto mode : qm::voice::allCompanionTextModes) {
            // Larger than any real run, so the first measurement replaces it. Keeping the smallest
            // of three drops delays caused by other work on the machine.
            double best = 1e9;
            for (int run = 0; run < 3; ++run) {
                const auto begin = Clock::now();
                // The result is held in a local until the clock has been read, so freeing it is
                // not part of the time.
                const auto written = formatter.format(text, mode);
                best = std::min(best, seconds(Clock::now() - begin));
            }
            // The temporary std::string gives %s a terminated buffer and lives until printf
            // returns. Sizes are printed in units of 1e6 bytes, so the 1,048,576 bytes asked for
            // show as 1.05.
            std::printf("bench.formatter.non_ascii.%s.%s.input_mb=%.2f\n",
                        whitespaceRun ? "whitespace_runs_100kb" : "plain",
                        std::string(qm::json::rawValue(mode)).c_str(), double(text.size()) / 1e6);
            std::printf("bench.formatter.non_ascii.%s.%s.seconds=%.3f\n",
                        whitespaceRun ? "whitespace_runs_100kb" : "plain",
                        std::string(qm::json::rawValue(mode)).c_str(), best);
        }
    }
}

void benchFormatter() {
    const qm::voice::CompanionTextFormatter formatter;
    const std::string text = transcript(8u << 20);
    for (const auto mode :
         {qm::voice::CompanionTextMode::automatic, qm::voice::CompanionTextMode::bullets}) {
        double best = 1e9;
        std::size_t written = 0;
        for (int run = 0; run < 3; ++run) {
            const auto begin = Clock::now();
            // Only the size is kept, for the output_mb line. The formatted text is a temporary
            // destroyed at the end of this statement, so here the time includes freeing it.
            written = formatter.format(text, mode).size();
            best = std::min(best, seconds(Clock::now() - begin));
        }
        const auto name = std::string(qm::json::rawValue(mode));
        std::printf("bench.formatter.%s.input_mb=%.2f\n", name.c_str(), double(text.size()) / 1e6);
        std::printf("bench.formatter.%s.output_mb=%.2f\n", name.c_str(), double(written) / 1e6);
        // The rate is input size over the best time: 8.39 MB in 0.05 s prints about 167.8.
        std::printf("bench.formatter.%s.mb_per_s=%.1f\n", name.c_str(),
                    double(text.size()) / 1e6 / best);
    }
}

// Reads 16-bit little-endian samples. A .wav file has its first 44 bytes passed over as the
// header, without looking into them, and any other file is taken as samples from its first byte.
// An odd last byte is dropped by the division.
std::vector<std::int16_t> samplesOf(const std::filesystem::path& file) {
    const std::string bytes = qm::files::readFile(file);
    const std::size_t header = file.extension() == ".wav" ? 44 : 0;
    std::vector<std::int16_t> samples((bytes.size() - header) / 2);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        // The casts to unsigned char matter: a plain char of 0x80 or more may be negative and
        // would spread ones over the upper bits when combined. Bytes 0x34 0x12 give 4660, and 0xFF
        // 0xFF give -1.
        const auto low = static_cast<unsigned char>(bytes[header + 2 * index]);
        const auto high = static_cast<unsigned char>(bytes[header + 2 * index + 1]);
        samples[index] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8U)));
    }
    return samples;
}

// Carries results from the recognizers' callbacks to the waiting function. `count` and `texts` are
// guarded by `mutex`. Callbacks notify while still holding it, so the waiter cannot go on and
// destroy this stack object before notify_all has returned.
struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::vector<std::string> texts;
};

void benchRecognition() {
    const std::filesystem::path data = "/usr/share/pocketsphinx/test/data";
    std::vector<std::int16_t> audio;
    for (const auto& name : {"goforward.raw", "numbers.raw", "something.raw"}) {
        const auto samples = samplesOf(data / name);
        audio.insert(audio.end(), samples.begin(), samples.end());
    }
    // The iteration order is unspecified, so the passages may be joined in a different order on
    // another machine. The total length, and with it the per-second figures, does not depend on
    // it.
    for (const auto& entry : std::filesystem::directory_iterator(data / "librivox")) {
        if (entry.path().extension() == ".wav") {
            const auto samples = samplesOf(entry.path());
            audio.insert(audio.end(), samples.begin(), samples.end());
        }
    }
    const double audioSeconds = double(audio.size()) / 16000.0;

    qm::speech::SpeechRecognizer microphone("en-US");
    qm::speech::SpeechRecognizer system("en-US");
    // Load both models first (a rolling restart reuses a loaded decoder), so the figure is the
    // decoding alone.
    for (auto* recognizer : {&microphone, &system}) {
        // Declared before the task, whose handler refers to it, so it is destroyed after the task.
        // The lock taken further down is declared last and released first, so it is not held while
        // the task is destroyed.
        Finished warm;
        auto task = recognizer->recognitionTask([&](auto result, auto) {
            if (result && result->isFinal) {
                const std::lock_guard lock(warm.mutex);
                ++warm.count;
                warm.changed.notify_all();
            }
        });
        // No audio is appended: ending the stream at once is enough to get a final result, and its
        // arrival shows that the recognizer is ready.
        task->endAudio();
        std::unique_lock lock(warm.mutex);
        warm.changed.wait(lock, [&] { return warm.count == 1; });
    }

    Finished finished;
    // Shared by both tasks, so the lock also keeps the two streams apart. Partial results pass
    // through without effect. A final result or an error counts as the end of a stream, so a
    // failed stream still lets the wait below finish.
    const auto handler = [&](std::optional<qm::speech::RecognitionResult> result,
                             std::optional<std::string> error) {
        const std::lock_guard lock(finished.mutex);
        if (error) {
            std::fprintf(stderr, "recognition error: %s\n", error->c_str());
        }
        if ((result && result->isFinal) || error) {
            ++finished.count;
            // Without a result the condition above guarantees an error, so reading `error` is
            // valid here. If both are present, the result's text is kept.
            finished.texts.push_back(result ? result->text : *error);
            finished.changed.notify_all();
        }
    };
    const double cpuBefore = processCpuSeconds();
    const auto begin = Clock::now();
    auto first = microphone.recognitionTask(handler);
    auto second = system.recognitionTask(handler);
    // Blocks of 1024 samples, 64 ms at 16 kHz, with a shorter last one. There is no pause between
    // them, so the wall time reflects decoding speed and not the length of the recording.
    for (std::size_t at = 0; at < audio.size(); at += 1024) {
        const auto end = std::min(audio.size(), at + 1024);
        std::vector<std::int16_t> block(audio.begin() + static_cast<std::ptrdiff_t>(at),
                                        audio.begin() + static_cast<std::ptrdiff_t>(end));
        first->append(block);
        // The block is moved only into the second call, because the first stream still needs its
        // contents.
        second->append(std::move(block));
    }
    first->endAudio();
    second->endAudio();
    {
        // Both streams must have ended before the clocks are read, or the remaining decoding would
        // be left out.
        std::unique_lock lock(finished.mutex);
        finished.changed.wait(lock, [&] { return finished.count == 2; });
    }
    const double wall = seconds(Clock::now() - begin);
    const double cpu = processCpuSeconds() - cpuBefore;
    std::printf("bench.recognize.audio_s=%.1f\n", audioSeconds);
    std::printf("bench.recognize.streams=2\n");
    std::printf("bench.recognize.wall_s=%.2f\n", wall);
    std::printf("bench.recognize.cpu_s=%.2f\n", cpu);
    // CPU time covers both streams, hence the division by 2, while the wall time below is shared
    // and is not divided. For 30 s of audio, 12 s of CPU gives 0.200 and 6 s of wall time gives a
    // factor of 0.200.
    std::printf("bench.recognize.cpu_per_audio_s_per_stream=%.3f\n", cpu / 2 / audioSeconds);
    std::printf("bench.recognize.wall_real_time_factor=%.3f\n", wall / audioSeconds);
    // The text of whichever stream ended first. Two ends have been counted, so `front` exists, and
    // substr accepts a text shorter than 60 characters.
    std::printf("bench.recognize.text_start=%s\n", finished.texts.front().substr(0, 60).c_str());
}

// goforward.raw fed in real time (one 64 ms block every 64 ms), without a sound server: when
// each changed partial result comes, counted from the first block.
void benchPacedRecognition() {
    const auto audio = samplesOf("/usr/share/pocketsphinx/test/data/goforward.raw");
    qm::speech::SpeechRecognizer recognizer("en-US");
    {
        Finished warm;
        auto task = recognizer.recognitionTask([&](auto result, auto) {
            if (result && result->isFinal) {
                const std::lock_guard lock(warm.mutex);
                ++warm.count;
                warm.changed.notify_all();
            }
        });
        task->endAudio();
        std::unique_lock lock(warm.mutex);
        warm.changed.wait(lock, [&] { return warm.count == 1; });
    }
    std::mutex mutex;
    std::vector<std::pair<double, std::string>> partials;
    // Taken before the task is made, so the printed times include creating it.
    const auto begin = Clock::now();
    auto task = recognizer.recognitionTask([&](auto result, auto) {
        if (result && !result->isFinal) {
            const std::lock_guard lock(mutex);
            partials.emplace_back(seconds(Clock::now() - begin), result->text);
        }
    });
    for (std::size_t at = 0; at < audio.size(); at += 1024) {
        // Each deadline is computed from `begin`, not from the previous block, so delays do not
        // add up: sample 1024 is due at 64,000 µs and sample 2048 at 128,000 µs. The first block
        // goes out at once, and a late block is followed by the next without extra waiting.
        std::this_thread::sleep_until(begin + std::chrono::microseconds(at * 1'000'000 / 16000));
        const auto end = std::min(audio.size(), at + 1024);
        task->append({audio.begin() + static_cast<std::ptrdiff_t>(at),
                      audio.begin() + static_cast<std::ptrdiff_t>(end)});
    }
    // Leaves time for partial results of the last blocks. Then the task is cancelled and not
    // ended, because the handler ignores final results anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    task->cancel();
    // Taken in case a handler call is still adding to `partials` while they are printed.
    const std::lock_guard lock(mutex);
    for (const auto& [when, text] : partials) {
        std::printf("bench.paced.partial_at_s=%.3f text=%s\n", when, text.c_str());
    }
}

} // namespace

// Without an argument every benchmark runs. "formatter" selects both formatter benchmarks,
// "formatter-non-ascii" just the second, and "recognize" and "paced" one each. Another name
// matches nothing, so the program prints nothing and returns 0.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "formatter") {
        benchFormatter();
    }
    if (only.empty() || only == "formatter" || only == "formatter-non-ascii") {
        benchNonAsciiFormatter();
    }
    if (only.empty() || only == "recognize") {
        benchRecognition();
    }
    if (only.empty() || only == "paced") {
        benchPacedRecognition();
    }
    return 0;
}
