// quillmere-companion: the desktop companion of a Quillmere workspace.

#include "app/main/Companion.hpp"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
    // Comes first because widgets need it, and stays declared before the companion so that it is
    // destroyed last.
    QApplication application(argc, argv);
    qm::launch::setIdentity(application);
    const auto options = qm::launch::parseArguments(QApplication::arguments());
    // Tested before help, so a bad argument beside --help still exits with 2.
    if (options.error) {
        std::cerr << *options.error << "\n" << qm::launch::usage;
        return 2;
    }
    if (options.showHelp) {
        std::cout << qm::launch::usage;
        return 0;
    }
    qm::launch::Companion companion(options);
    companion.launch();
    return QApplication::exec();
}
