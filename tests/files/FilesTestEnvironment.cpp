// Enters the core classes and the core stand-ins in the class registry before the tests run.
#include <gtest/gtest.h>

#include "core/CoreStandIns.h"

namespace {

class FilesEnvironment : public testing::Environment {
public:
    void SetUp() override { coretest::registerStandIns(); }
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new FilesEnvironment);

}  // namespace
