// quillmere-companion: the desktop companion of a Quillmere workspace.

#include "app/main/Companion.hpp"
#include "app/main/SingleInstance.hpp"
#include "platform/files/Files.hpp"

#include <QApplication>

#include <filesystem>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    qm::launch::prepareApplication();
    QApplication application(argc, argv);
    qm::launch::setIdentity(application);
    const auto options = qm::launch::parseArguments(QApplication::arguments());
    if (options.error) {
        std::cerr << *options.error << "\n" << qm::launch::usage;
        return 2;
    }
    if (options.showHelp) {
        std::cout << qm::launch::usage;
        return 0;
    }

    // One application per data folder: a later launch opens a window in the running one.
    std::filesystem::path data;
    std::unique_ptr<qm::launch::SingleInstance> instance;
    try {
        data = qm::launch::dataFolder();
        instance = std::make_unique<qm::launch::SingleInstance>(data);
    } catch (const qm::files::FileError& error) {
        // Neither a data home nor a private folder of this user: nowhere to keep anything.
        std::cerr << "Quillmere Companion has no private folder to use: " << error.what() << "\n";
        return 1;
    }
    if (!instance->claim()) {
        if (instance->handOver(std::chrono::seconds(10))) {
            return 0;
        }
        std::cerr << "Quillmere Companion is already running on this data and did not answer.\n";
        return 1;
    }
    // Nobody else writes here now: what a killed save left behind is ours to remove.
    qm::files::removeStaleTemporaryFiles(data);

    qm::launch::Companion companion(options);
    QObject::connect(instance.get(), &qm::launch::SingleInstance::windowRequested, &application,
                     [&companion] { companion.openHandedOverWindow(); });
    // Closing the last window ends the loop; nothing in flight is awaited after it.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application,
                     [&companion] { companion.stop(); });
    companion.launch();
    return QApplication::exec();
}
