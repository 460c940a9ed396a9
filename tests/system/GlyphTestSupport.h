#pragma once
// The glyph tests need Qt's text system: one offscreen GUI application for the test program.
#include <QGuiApplication>
#include <cstdlib>

namespace vxtest {

inline void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vx_system_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace vxtest
