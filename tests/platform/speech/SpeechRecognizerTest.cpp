#include "platform/speech/SpeechRecognizer.hpp"

#include "support/audio/PulseAudioServer.hpp"
#include "support/audio/SpokenPassages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm::speech {
namespace {

struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RecognitionResult> results;
    std::optional<std::string> error;

    ResultHandler handler() {
        return [this](std::optional<RecognitionResult> result, std::optional<std::string> failure) {
            const std::lock_guard lock(mutex);
            if (result) {
                results.push_back(*result);
            }
            if (failure) {
                error = failure;
            }
            changed.notify_all();
        };
    }
    bool waitForFinal() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return error || (!results.empty() && results.back().isFinal);
        });
    }
};

void feed(RecognitionTask& task, const std::vector<std::int16_t>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        const auto end = std::min(samples.size(), at + 1024);
        task.append({samples.begin() + static_cast<std::ptrdiff_t>(at),
                     samples.begin() + static_cast<std::ptrdiff_t>(end)});
    }
}

TEST(SpeechRecognizer, RecognisesTheRecordingWithPartialsThenAFinalResult) {
    SpeechRecognizer recognizer("en-US");
    ASSERT_TRUE(recognizer.isAvailable());
    const auto samples = testing::readRawSamples(testing::goForwardRecording());
    for (int round = 0; round < 2; ++round) { // the second task reuses the first one's decoder
        Reports reports;
        const auto task = recognizer.recognitionTask(reports.handler());
        feed(*task, samples);
        task->endAudio();
        ASSERT_TRUE(reports.waitForFinal());
        const std::lock_guard lock(reports.mutex);
        EXPECT_FALSE(reports.error);
        EXPECT_EQ(reports.results.back().text, "go forward ten meters");
        EXPECT_GE(reports.results.size(), 3u) << "partial results along the way";
        EXPECT_FALSE(reports.results.front().isFinal);
    }
}

TEST(SpeechRecognizer, RecognizersLoadingAndDecodingAtOnceAllWork) {
    // Models loading on several threads at once once corrupted the library's shared state.
    const auto samples = testing::readRawSamples(testing::goForwardRecording());
    std::vector<std::unique_ptr<SpeechRecognizer>> recognizers;
    for (int index = 0; index < 3; ++index) {
        recognizers.push_back(std::make_unique<SpeechRecognizer>("en-US"));
        recognizers.back()->prepare();
    }
    std::vector<std::unique_ptr<Reports>> reports;
    std::vector<std::unique_ptr<RecognitionTask>> tasks;
    for (auto& recognizer : recognizers) {
        reports.push_back(std::make_unique<Reports>());
        tasks.push_back(recognizer->recognitionTask(reports.back()->handler()));
        feed(*tasks.back(), samples);
        tasks.back()->endAudio();
    }
    for (auto& report : reports) {
        ASSERT_TRUE(report->waitForFinal());
        const std::lock_guard lock(report->mutex);
        EXPECT_EQ(report->results.back().text, "go forward ten meters");
    }
}

TEST(SpeechRecognizer, ReadSpeechIsRecognisedWithinAWordErrorBound) {
    // The LibriVox passages in one task: about a third of the words wrong is what this model
    // gives on them.
    SpeechRecognizer recognizer("en-US");
    const auto passages = testing::librivoxPassages();
    ASSERT_EQ(passages.words.size(), 71u);
    Reports reports;
    const auto task = recognizer.recognitionTask(reports.handler());
    feed(*task, passages.samples);
    task->endAudio();
    ASSERT_TRUE(reports.waitForFinal());
    const std::lock_guard lock(reports.mutex);
    const auto& text = reports.results.back().text;
    EXPECT_LE(testing::wordErrorRate(passages.words, text), 0.36) << text;
}

TEST(SpeechRecognizer, OneRecognizerDecodesTwoStreamsAtOnce) {
    // The microphone and system audio share one recognizer; each task has its own decoder.
    SpeechRecognizer recognizer("en-US");
    recognizer.prepare();
    recognizer.prepare(); // one decoder loads, not two
    const auto samples = testing::readRawSamples(testing::goForwardRecording());
    Reports first;
    Reports second;
    const auto own = recognizer.recognitionTask(first.handler());
    const auto others = recognizer.recognitionTask(second.handler());
    feed(*own, samples);
    feed(*others, samples);
    own->endAudio();
    others->endAudio();
    for (auto* reports : {&first, &second}) {
        ASSERT_TRUE(reports->waitForFinal());
        const std::lock_guard lock(reports->mutex);
        EXPECT_EQ(reports->results.back().text, "go forward ten meters");
    }
}

TEST(SpeechRecognizer, OtherLocalesUseTheInstalledModel) {
    const SpeechRecognizer recognizer("fr-FR");
    EXPECT_TRUE(recognizer.isAvailable());
    EXPECT_EQ(recognizer.localeIdentifier(), "fr-FR");
}

TEST(SpeechRecognizer, AMissingModelIsNotAvailableAndATaskReportsAnError) {
    SpeechRecognizer recognizer("en-US", "/nonexistent/qm-model");
    EXPECT_FALSE(recognizer.isAvailable());
    Reports reports;
    const auto task = recognizer.recognitionTask(reports.handler());
    ASSERT_TRUE(reports.waitForFinal());
    const std::lock_guard lock(reports.mutex);
    EXPECT_TRUE(reports.error);
}

TEST(SpeechRecognizer, NothingIsReportedAfterCancel) {
    SpeechRecognizer recognizer("en-US");
    const auto samples = testing::readRawSamples(testing::goForwardRecording());
    Reports reports;
    const auto task = recognizer.recognitionTask(reports.handler());
    feed(*task, samples);
    task->cancel();
    std::size_t seen = 0;
    {
        const std::lock_guard lock(reports.mutex);
        seen = reports.results.size();
    }
    task->endAudio();
    feed(*task, samples);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.results.size(), seen);
    EXPECT_FALSE(reports.error);
}

} // namespace
} // namespace qm::speech
