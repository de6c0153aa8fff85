#include "platform/speech/SpeechRecognizer.hpp"

#include <pocketsphinx.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <malloc.h>
#include <mutex>
#include <sphinxbase/err.h>
#include <thread>

namespace qm::speech {
namespace {

// PocketSphinx keeps process-wide state while it makes and frees decoders (its log file among
// it): two threads doing so at once corrupt the C library's list of open files and hang.
// Making and freeing decoders is therefore one at a time; decoding with different decoders
// runs in parallel.
std::mutex& decoderLifetimeLock() {
    static std::mutex lock;
    return lock;
}

// Its log goes nowhere, set once before the first decoder.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

struct ConfigDeleter {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
// Takes the lifetime lock itself, so a Decoder must not be destroyed by code that already holds
// that lock.
struct DecoderDeleter {
    void operator()(ps_decoder_t* decoder) const {
        const std::lock_guard lock(decoderLifetimeLock());
        ps_free(decoder);
    }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

// With the default folder this is /usr/share/pocketsphinx/model/en-us/en-us, a folder inside the
// model folder.
std::filesystem::path acousticModel(const std::filesystem::path& folder) {
    return folder / "en-us";
}
std::filesystem::path languageModel(const std::filesystem::path& folder) {
    return folder / "en-us.lm.bin";
}
std::filesystem::path dictionary(const std::filesystem::path& folder) {
    return folder / "cmudict-en-us.dict";
}

// Gives null when the configuration or the model cannot be loaded, which run() reports as the
// task's error. The lock is declared before config, so the configuration is released while still
// locked.
Decoder makeDecoder(const std::filesystem::path& folder) {
    silenceLibraryLog();
    const std::lock_guard lock(decoderLifetimeLock());
    const std::unique_ptr<cmd_ln_t, ConfigDeleter> config(
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel(folder).c_str(), "-lm",
                    languageModel(folder).c_str(), "-dict", dictionary(folder).c_str(), nullptr));
    if (!config) {
        return nullptr;
    }
    // The decoder keeps its own reference to the configuration.
    return Decoder(ps_init(config.get()));
}

constexpr auto maximumWaitForDecoder = std::chrono::milliseconds(1500);

} // namespace

std::filesystem::path defaultModelFolder() {
    return "/usr/share/pocketsphinx/model/en-us";
}

struct RecognitionTask::State {
    ResultHandler handler;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<std::int16_t>> queued;
    bool audioEnded = false;
    bool cancelled = false;
    bool done = false;
    // Held while the handler runs, so cancel() returns only after any report under way.
    std::mutex reporting;
    // Whether the task's thread holds a decoder; guarded by the engine's mutex.
    bool holdsDecoder = false;
};

class SpeechRecognizer::Engine {
public:
    explicit Engine(std::filesystem::path folder)
        : folder_(std::move(folder)) {}

    ~Engine() {
        std::list<Worker> workers;
        {
            // The list is taken out under the lock but joined without it, since a worker still
            // needs mutex_ to give back its decoder. The threads use this Engine, so they must all
            // have ended before its members go.
            const std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) {
            // A worker started by prepare() does not look at the flag, so joining it waits until
            // its model has loaded.
            cancel(*worker.state);
            worker.thread.join();
        }
    }

    const std::filesystem::path& folder() const { return folder_; }

    void start(const std::shared_ptr<RecognitionTask::State>& state) {
        const std::lock_guard lock(mutex_);
        // Finished workers are collected only here and in the destructor. Until then an ended
        // task's State stays alive, with whatever its handler captured.
        reapFinished();
        workers_.push_back({state, std::thread([this, state] { run(*state); })});
    }

    // Sets the flag first, then passes through reporting: a report under way is waited for, and a
    // later one sees the flag and does nothing. It needs only the State, so a task may be
    // cancelled after its recognizer is gone. The handler must not cancel or destroy its own task,
    // as its thread already holds reporting.
    static void cancel(RecognitionTask::State& state) {
        {
            const std::lock_guard lock(state.mutex);
            state.cancelled = true;
            state.queued.clear();
        }
        state.wake.notify_all();
        const std::lock_guard waitForReport(state.reporting);
    }

private:
    struct Worker {
        std::shared_ptr<RecognitionTask::State> state;
        std::thread thread;
    };

    void reapFinished() {
        for (auto it = workers_.begin(); it != workers_.end();) {
            bool done = false;
            {
                const std::lock_guard lock(it->state->mutex);
                done = it->state->done;
            }
            if (done) {
                // A worker does not take mutex_ again once done is set, so joining it with mutex_
                // held cannot deadlock.
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A decoder from the pool. When none is idle but one is coming (being prepared, or held by
    // a task whose audio has ended: a rolling restart finishes the old task just before it
    // starts the new one), waiting briefly for it beats loading the model again. A decoder held
    // by another stream that goes on is not waited for.
    Decoder takeDecoder(RecognitionTask::State& state) {
        {
            std::unique_lock lock(mutex_);
            returned_.wait_for(lock, maximumWaitForDecoder,
                               [&] { return !idle_.empty() || !oneIsComing(); });
            state.holdsDecoder = true;
            if (!idle_.empty()) {
                Decoder decoder = std::move(idle_.back());
                idle_.pop_back();
                return decoder;
            }
        }
        return makeDecoder(folder_);
    }

    // Under mutex_.
    bool oneIsComing() const {
        if (preparing_ > 0) {
            return true;
        }
        for (const auto& worker : workers_) {
            if (worker.state->holdsDecoder) {
                const std::lock_guard lock(worker.state->mutex);
                if (worker.state->audioEnded || worker.state->cancelled) {
                    return true;
                }
            }
        }
        return false;
    }

    void giveBack(Decoder decoder, RecognitionTask::State* from) {
        {
            const std::lock_guard lock(mutex_);
            if (decoder) {
                idle_.push_back(std::move(decoder));
            }
            if (from != nullptr) {
                from->holdsDecoder = false;
            } else {
                --preparing_;
            }
        }
        returned_.notify_all();
    }

public:
    // Loads one decoder into the pool on a thread of its own, so the first task need not wait;
    // nothing when the pool already has one or one is being loaded (every service sharing the
    // recognizer prepares it).
    void prepare() {
        auto state = std::make_shared<RecognitionTask::State>();
        const std::lock_guard lock(mutex_);
        if (!idle_.empty() || preparing_ > 0) {
            return;
        }
        ++preparing_;
        workers_.push_back({state, std::thread([this, state] {
                                giveBack(makeDecoder(folder_), nullptr);
                                markDone(*state);
                            })});
    }

private:
    // Reports unless the task was cancelled; false when it was.
    static bool report(RecognitionTask::State& state, std::optional<RecognitionResult> result,
                       std::optional<std::string> error) {
        // Held across both the check and the call. If it were released between them, cancel()
        // could return and the handler still run afterwards.
        const std::lock_guard reporting(state.reporting);
        {
            const std::lock_guard lock(state.mutex);
            if (state.cancelled) {
                return false;
            }
        }
        // state.mutex is free again here, so the handler may call append() or endAudio() on its
        // own task.
        state.handler(std::move(result), std::move(error));
        return true;
    }

    static void markDone(RecognitionTask::State& state) {
        const std::lock_guard lock(state.mutex);
        state.done = true;
    }

    void run(RecognitionTask::State& state) {
        Decoder decoder = takeDecoder(state);
        if (!decoder || ps_start_utt(decoder.get()) < 0) {
            report(state, std::nullopt, "Speech recognition could not load its model.");
            giveBack(nullptr, &state);
            markDone(state);
            return;
        }
        std::string last;
        bool ended = false;
        while (true) {
            std::vector<std::int16_t> block;
            {
                std::unique_lock lock(state.mutex);
                state.wake.wait(lock, [&] {
                    return state.cancelled || state.audioEnded || !state.queued.empty();
                });
                if (state.cancelled) {
                    break;
                }
                if (state.queued.empty()) {
                    ended = true;
                    break;
                }
                block = std::move(state.queued.front());
                state.queued.pop_front();
            }
            if (ps_process_raw(decoder.get(), block.data(), block.size(), FALSE, FALSE) < 0) {
                report(state, std::nullopt, "Speech recognition failed while decoding audio.");
                break;
            }
            const char* hypothesis = ps_get_hyp(decoder.get(), nullptr);
            if (hypothesis != nullptr && last != hypothesis) {
                last = hypothesis;
                if (!report(state, RecognitionResult{last, false}, std::nullopt)) {
                    break;
                }
            }
        }
        ps_end_utt(decoder.get());
        if (ended) {
            const char* hypothesis = ps_get_hyp(decoder.get(), nullptr);
            report(state, RecognitionResult{hypothesis != nullptr ? hypothesis : last, true},
                   std::nullopt);
        }
        giveBack(std::move(decoder), &state);
        markDone(state);
    }

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::list<Worker> workers_;
    std::vector<Decoder> idle_;
    // Decoders being prepared for no task yet.
    int preparing_ = 0;
    std::condition_variable returned_;
};

RecognitionTask::RecognitionTask(std::shared_ptr<State> state)
    : state_(std::move(state)) {}

RecognitionTask::~RecognitionTask() {
    // Does not wait for the thread itself, which Engine joins later.
    cancel();
}

void RecognitionTask::append(std::vector<std::int16_t> samples) {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->audioEnded || state_->cancelled) {
            return;
        }
        state_->queued.push_back(std::move(samples));
    }
    // The task's worker is the only one waiting on wake, so waking one is enough.
    state_->wake.notify_one();
}

void RecognitionTask::endAudio() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->audioEnded = true;
    }
    state_->wake.notify_one();
}

void RecognitionTask::cancel() {
    SpeechRecognizer::Engine::cancel(*state_);
}

SpeechRecognizer::SpeechRecognizer(std::string localeIdentifier, std::filesystem::path modelFolder)
    : locale_(std::move(localeIdentifier))
    , engine_(std::make_unique<Engine>(std::move(modelFolder))) {}

SpeechRecognizer::~SpeechRecognizer() {
    engine_.reset();
    // A model is about a hundred megabytes in many small blocks: give the freed memory back to
    // the system now, not whenever the allocator would.
    malloc_trim(0);
}

bool SpeechRecognizer::isAvailable() const {
    // With an error_code, a path that cannot be examined counts as false instead of throwing.
    std::error_code error;
    const auto& folder = engine_->folder();
    return std::filesystem::is_directory(acousticModel(folder), error) &&
           std::filesystem::is_regular_file(languageModel(folder), error) &&
           std::filesystem::is_regular_file(dictionary(folder), error);
}

void SpeechRecognizer::prepare() {
    if (isAvailable()) {
        engine_->prepare();
    }
}

std::unique_ptr<RecognitionTask> SpeechRecognizer::recognitionTask(ResultHandler handler) {
    auto state = std::make_shared<RecognitionTask::State>();
    // Must be set before start(), whose thread reads it; the handler may even run before this
    // function returns.
    state->handler = std::move(handler);
    engine_->start(state);
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<RecognitionTask>(new RecognitionTask(std::move(state)));
}

} // namespace qm::speech
