// The scene window tests run with a real application object on a display (scripts/with-xvfb.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/MainThread.h"
#include "platform/Registration.h"
#include "render/RenderRegistration.h"

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "The scene window tests need a display: run them under scripts/with-xvfb.sh\n");
        return 1;
    }
    vx::markMainThread();
    vx::registerPlatformClasses();
    vx::registerRenderClasses();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
