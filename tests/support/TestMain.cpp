/*
 * Registers the platform classes once before Google Test runs the tests.
 */
#include <gtest/gtest.h>

#include "platform/Registration.h"

int main(int argc, char** argv) {
    vx::registerPlatformClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
