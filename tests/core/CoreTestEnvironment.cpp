// Enters the core classes and the stand-ins in the class registry before the tests run.
#include <gtest/gtest.h>

#include "CoreStandIns.h"

namespace {

class CoreEnvironment : public testing::Environment {
public:
    void SetUp() override { coretest::registerStandIns(); }
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new CoreEnvironment);

}  // namespace
