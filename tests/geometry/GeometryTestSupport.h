#pragma once
// Set-up of the tests of one geometry operation: the classes the geometry nodes need, and a node
// computed by a fresh operation of the class under test for each test, deleted after it.
#include <gtest/gtest.h>

#include "collections/CollectionRegistration.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "geometry/GeometryRegistration.h"
#include "values/ValuesTestSupport.h"

namespace vxtest {

template <class Op>
class GeometryOperationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerValues();
        vx::registerCollectionClasses();
        vx::registerGeometryClasses();
    }
    void SetUp() override {
        node = vx::Operation::makeNode<Op>();
        op = vx::as<Op>(node->operation());
        ASSERT_TRUE(op);
    }
    void TearDown() override { node->deleteQuelcomNoUpdate(); }

    vx::Ref<vx::Quelcom> node;
    Op* op = nullptr;
};

}  // namespace vxtest
