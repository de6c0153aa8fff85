#pragma once

// The QCoreApplication of a test program that needs an event loop but no widgets.

#include <QCoreApplication>

namespace qm::testing {

inline QCoreApplication& coreApplication() {
    static int argc = 1;
    static char name[] = "qm-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

} // namespace qm::testing
