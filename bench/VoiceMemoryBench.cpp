// The memory the Voice + Meetings screen takes and gives back: the process's resident size with
// Qt running and a window shown that has painted some text (fonts loaded), then with the screen
// open (its speech model loaded, waited for until the size settles), during a meeting capture of
// goforward.raw played into a private PulseAudio's microphone and speakers (tests/support/audio;
// both streams decoding), and after the screen was left (its services gone; waited for until the
// size settles). The allocator is set as the application sets it at start-up. Offscreen; prints
// megabytes.

#include "BenchOutput.hpp"
#include "app/main/MallocThresholds.hpp"
#include "state/Settings.hpp"
#include "support/audio/PulseAudioServer.hpp"
#include "support/git/TempFolder.hpp"
#include "voice/ui/VoiceMeetingView.hpp"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return double(std::stol(line.substr(6))) / 1024.0;
        }
    }
    return 0;
}

void runEventsFor(std::chrono::milliseconds duration) {
    const auto end = qm::bench::Clock::now() + duration;
    while (qm::bench::Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
}

// Runs events until the resident size has not moved by 1 MB for two seconds (at most 20 s).
double settledMegabytes() {
    double last = residentMegabytes();
    for (int steady = 0, round = 0; steady < 4 && round < 40; ++round) {
        runEventsFor(500ms);
        const double now = residentMegabytes();
        steady = std::abs(now - last) < 1.0 ? steady + 1 : 0;
        last = now;
    }
    return last;
}

class NoSave final : public qm::voice::TranscriptSaver {
public:
    QCoro::Task<bool> save(std::string, std::string, std::string) override { co_return false; }
};

} // namespace

int main(int argc, char** argv) {
    qm::launch::setMallocThresholds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qm::testing::PulseAudioServer server;
    const qm::testing::TempFolder folder("qm-voice-memory");
    qm::app::Settings settings(QString::fromStdString((folder.path() / "settings.ini").string()));
    // The window as the application has it before the screen opens: text in the usual widgets,
    // painted once, so the fonts are loaded in every measurement.
    QWidget window;
    window.resize(1280, 820);
    auto* text = new QPlainTextEdit(QStringLiteral("Voice and meetings. Dictate notes."), &window);
    auto* button = new QPushButton(QStringLiteral("Start dictation"), &window);
    button->move(0, 200);
    window.show();
    (void)window.grab();
    delete text;
    delete button;
    const double before = settledMegabytes();

    auto* screen =
        new qm::voice::VoiceMeetingView(std::make_unique<qm::voice::VoiceMeetingController>(
                                            settings, std::make_shared<NoSave>(),
                                            qm::voice::VoiceMeetingController::defaultServices()),
                                        &window);
    screen->resize(window.size());
    screen->show();
    const double open = settledMegabytes();

    auto& controller = screen->controller();
    controller.toggleRecording(true, std::nullopt);
    const auto words = qm::testing::readRawSamples(qm::testing::goForwardRecording());
    runEventsFor(1500ms);
    std::thread microphone(
        [&] { server.play(qm::testing::PulseAudioServer::microphoneSink, words); });
    std::thread speakers([&] { server.play(qm::testing::PulseAudioServer::speakersSink, words); });
    runEventsFor(4000ms);
    microphone.join();
    speakers.join();
    const double capturing = residentMegabytes();
    const std::string heard = controller.transcript();
    controller.toggleRecording(true, std::nullopt);

    (void)window.grab();
    delete screen;
    const double after = settledMegabytes();

    qm::bench::print("voice_memory.before_mb", qm::bench::fixed(before, 1));
    qm::bench::print("voice_memory.open_mb", qm::bench::fixed(open, 1));
    qm::bench::print("voice_memory.open_added_mb", qm::bench::fixed(open - before, 1));
    qm::bench::print("voice_memory.meeting_capture_mb", qm::bench::fixed(capturing, 1));
    qm::bench::print("voice_memory.meeting_capture_added_mb",
                     qm::bench::fixed(capturing - before, 1));
    qm::bench::print("voice_memory.after_leaving_mb", qm::bench::fixed(after, 1));
    qm::bench::print("voice_memory.after_leaving_above_before_mb",
                     qm::bench::fixed(after - before, 1));
    std::cout << "heard: " << heard << std::endl;
    return 0;
}
