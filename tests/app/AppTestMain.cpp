// The player's tests run with a real application object on a display (scripts/with-xvfb.sh).
// Each run gets its own cache, settings and home folders, so that temporary files and recent
// documents of the user stay untouched.
//
// Started with VX_APP_TEST_HOLD_TEMP=<bytes>, the program instead plays a second player: it makes
// one temporary file holding the bytes, prints its path and holds it until its input ends.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "AppTestSupport.h"
#include "app/MainLoopBridge.h"
#include "files/EngineRegistration.h"
#include "app/ReplacementViews.h"
#include "app/TemporaryFiles.h"
#include "app/VXApp.h"
#include "platform/MainThread.h"

namespace {

int holdTemporaryFile(const char* content) {
    vx::TemporaryFiles files;
    const std::string text(content);
    const auto path = files.newTemporaryFileWithData({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (!path) return 1;
    std::cout << *path << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* hold = std::getenv("VX_APP_TEST_HOLD_TEMP")) return holdTemporaryFile(hold);

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "The player's tests need a display: run them under scripts/with-xvfb.sh\n");
        return 1;
    }
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QByteArray root = home.path().toLocal8Bit();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);

    vx::markMainThread();
    vx::registerEngineClasses();
    vx::installReplacementViews();
    apptest::registerTestClasses();

    vx::VXApp app(argc, argv);
    vx::MainLoopBridge bridge;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
