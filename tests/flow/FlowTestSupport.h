#pragma once
// Set-up of the flow tests: the classes of the layers below and of this one.
#include "flow/FlowRegistration.h"
#include "values/ValuesTestSupport.h"

namespace vxtest {

class FlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerValues();
        vx::registerFlowClasses();
    }
};

}  // namespace vxtest
