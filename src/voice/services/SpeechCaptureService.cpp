/*
 * Sound blocks and recognizer results come in from other threads through the relay, each tagged
 * with the number of the capture or task that made it. The handlers compare that number with
 * captureId_ or taskId_, where 0 stands for none, since the counters are raised before use.
 * onAudio feeds the current task and decides when a due restart is made, while onRecognition sends
 * a result to the current segment or to a finishing one. Opening a capture and letting go of one
 * happen on pool threads, so the GUI thread does not wait for either.
 */
#include "voice/services/SpeechCaptureService.hpp"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

namespace qm::voice {
namespace {

struct OpenedCapture {
    std::shared_ptr<audio::AudioCapture> capture;
    std::string error;
};

// A capture ends on a pool thread: its reader may take a block's time to notice.
void dispose(std::shared_ptr<audio::AudioCapture> capture) {
    if (capture) {
        QThreadPool::globalInstance()->start(
            [capture = std::move(capture)]() mutable { capture.reset(); });
    }
}

} // namespace

// The recognizer is built from options_ and languageCode_, so both must stay declared before
// recognizer_ in the class; members are initialized in the order of declaration.
SpeechCaptureService::SpeechCaptureService(audio::AudioSource source, Options options,
                                           QObject* parent)
    : QObject(parent)
    , source_(source)
    , options_(std::move(options))
    , relay_(std::make_shared<MainThreadRelay>(this))
    , recognizer_(options_.recognizer ? options_.recognizer
                                      : std::make_shared<speech::SpeechRecognizer>(
                                            languageCode_, options_.modelFolder)) {
    // Otherwise the options would hold a second reference, and the destructor's release on a pool
    // thread would not be the service's last one.
    options_.recognizer.reset();
    // The model loads while the screen is shown, so the first words after a start are heard
    // at once rather than after a second of loading.
    recognizer_->prepare();
}

SpeechCaptureService::~SpeechCaptureService() {
    // This comes first. post and detach take the same mutex, so a post under way completes while
    // the object still exists, and later ones do nothing.
    relay_->detach();
    endRecognitionTask();
    dispose(std::move(capture_));
    // The recognizer waits for its threads, one of which may still be loading the model:
    // it goes on a pool thread, so leaving the screen never waits for that.
    QThreadPool::globalInstance()->start(
        [recognizer = std::move(recognizer_)]() mutable { recognizer.reset(); });
}

void SpeechCaptureService::setState(DictationState state) {
    if (state_ == state) {
        return;
    }
    state_ = std::move(state);
    emit stateChanged();
}

void SpeechCaptureService::clearTexts() {
    const bool hadText = !segments_.liveTranscript().empty();
    segments_.clear();
    if (hadText) {
        emit liveTranscriptChanged();
    }
}

void SpeechCaptureService::finalizeCurrentSegment() {
    const std::string before = segments_.liveTranscript();
    segments_.finalizeCurrentSegment();
    // Moving segments into the finished text can leave the joined text as it was, and then there
    // is nothing to announce.
    if (segments_.liveTranscript() != before) {
        emit liveTranscriptChanged();
    }
}

double SpeechCaptureService::secondsSinceStart() const {
    return std::chrono::duration<double>(Clock::now() - startedAt_).count();
}

bool SpeechCaptureService::startRecognitionTask() {
    sessionStartedAt_ = Clock::now();
    // The new task answers any pending request. Left set, it would cause another restart at the
    // next pause.
    restartDueSince_.reset();
    if (!recognizer_->isAvailable()) {
        setState(DictationState::failed("Speech recognition is not available."));
        return false;
    }
    const std::uint64_t id = ++nextTaskId_;
    task_ = recognizer_->recognitionTask(
        [relay = relay_, id, this](std::optional<speech::RecognitionResult> result,
                                   std::optional<std::string> error) {
            relay->post([this, id, result = std::move(result), error = std::move(error)] {
                onRecognition(id, result, error);
            });
        });
    // Reports arrive as queued calls, so even one made while the task was being created runs after
    // this line and finds its number current.
    taskId_ = id;
    return true;
}

void SpeechCaptureService::restartRecognitionTask() {
    if (task_) {
        task_->finish();
        const std::string before = segments_.liveTranscript();
        segments_.beginFinishing(taskId_);
        finishing_.emplace_back(taskId_, std::move(task_));
        if (segments_.liveTranscript() != before) {
            emit liveTranscriptChanged();
        }
    }
    // If no new task can be made, the 0 stays, and reports of the old task still go to its
    // finishing segment.
    taskId_ = 0;
    startRecognitionTask();
}

void SpeechCaptureService::requestRestart() {
    // Only the first request sets the time. onAudio asks again with each block past the maximum
    // age, and moving the time along would keep the bounded wait from running out.
    if (!restartDueSince_) {
        restartDueSince_ = Clock::now();
    }
}

void SpeechCaptureService::endRecognitionTask() {
    task_.reset();
    taskId_ = 0;
    finishing_.clear();
    restartDueSince_.reset();
}

QCoro::Task<bool> SpeechCaptureService::openCapture(std::uint64_t operation) {
    const std::uint64_t id = ++nextCaptureId_;
    // The service may be destroyed while the coroutine waits. The pointer then reads null, and it
    // must be checked before any member is touched.
    const QPointer<SpeechCaptureService> self(this);
    // The other threads work with copies of the relay and the source. They pass on the raw this
    // pointer only inside posted functions, which Qt drops together with the object.
    auto relay = relay_;
    const auto source = source_;
    QFuture<OpenedCapture> opening = QtConcurrent::run([relay, source, id, this] {
        OpenedCapture opened;
        try {
            opened.capture = std::make_shared<audio::AudioCapture>(
                source,
                [relay, id, this](std::vector<std::int16_t> samples) {
                    relay->post([this, id, samples = std::move(samples)] { onAudio(id, samples); });
                },
                [relay, id, this](const std::string& message) {
                    relay->post([this, id, message] { onCaptureError(id, message); });
                });
        } catch (const audio::AudioUnavailable& error) {
            opened.error = error.what();
        }
        return opened;
    });
    OpenedCapture opened = co_await opening;
    if (!self) {
        dispose(std::move(opened.capture));
        co_return false;
    }
    // If this start was operation 3 and a cancel has made it 4, the capture just opened is let go
    // and the state is left to the newer operation.
    if (!isCurrentOperation(operation)) {
        dispose(std::move(opened.capture));
        co_return false;
    }
    if (!opened.capture) {
        setState(DictationState::failed(opened.error));
        co_return false;
    }
    dispose(std::move(capture_));
    capture_ = std::move(opened.capture);
    // Blocks handled before this assignment carry a number that does not match yet, so they are
    // dropped.
    captureId_ = id;
    co_return true;
}

void SpeechCaptureService::closeCapture() {
    dispose(std::move(capture_));
    capture_.reset();
    captureId_ = 0;
}

void SpeechCaptureService::onAudio(std::uint64_t capture,
                                   const std::vector<std::int16_t>& samples) {
    if (capture != captureId_ || captureId_ == 0) {
        return;
    }
    if (task_) {
        task_->append(samples);
    }
    // The detector sees each block, even with no restart due, because it judges quiet by the
    // levels and the run of quiet blocks before it.
    const bool pause = pauses_.isPause(samples);
    const auto now = Clock::now();
    // With the defaults, a restart falls due at the first block more than 50 s after the task
    // began. If speech runs on without a pause, it is made at the first block at least 4 s later.
    if (now - sessionStartedAt_ > options_.maximumSegmentAge) {
        requestRestart();
    }
    // This block went to the old task: the new one begins with the next.
    if (restartDueSince_ && (pause || now - *restartDueSince_ >= options_.maximumWaitForPause)) {
        restartRecognitionTask();
    }
}

void SpeechCaptureService::onRecognition(std::uint64_t task,
                                         const std::optional<speech::RecognitionResult>& result,
                                         const std::optional<std::string>& error) {
    if (task != taskId_ || taskId_ == 0) {
        onFinishingRecognition(task, result, error);
        return;
    }
    if (result) {
        const std::string before = segments_.liveTranscript();
        segments_.setCurrentSegment(result->text);
        if (segments_.liveTranscript() != before) {
            emit liveTranscriptChanged();
        }
    }
    // The text is stored first, so a report that carries both a result and an error still adds its
    // words.
    if (error) {
        failed(*error);
    }
}

void SpeechCaptureService::onFinishingRecognition(
    std::uint64_t task, const std::optional<speech::RecognitionResult>& result,
    const std::optional<std::string>& error) {
    // Anything from a task that is no longer finishing is a late duplicate: its final text is
    // already in, or a stop or cancel ended it.
    if (!segments_.isFinishing(task)) {
        return;
    }
    if (result) {
        const std::string before = segments_.liveTranscript();
        segments_.setFinishingSegment(task, result->text, result->isFinal);
        if (result->isFinal) {
            // This runs in a queued call, so the task object is not destroyed from inside its own
            // callback. Its text may still wait in segments_ behind an earlier segment.
            std::erase_if(finishing_, [&](const auto& each) { return each.first == task; });
        }
        if (segments_.liveTranscript() != before) {
            emit liveTranscriptChanged();
        }
    }
    // An error from a task that is only finishing fails the service just as one from the current
    // task does.
    if (error) {
        failed(*error);
    }
}

void SpeechCaptureService::onCaptureError(std::uint64_t capture, const std::string& message) {
    if (capture != captureId_ || captureId_ == 0) {
        return;
    }
    failed(message);
}

} // namespace qm::voice
