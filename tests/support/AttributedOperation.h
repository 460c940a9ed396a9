#pragma once
// The operation of a computed container with an "Attributes" operand and nothing else, for the
// tests of what a container's attributes do when it is drawn.
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "platform/Ref.h"

namespace vxtest {

class AttributedOp : public vx::Operation {
public:
    vx::Ref<vx::Quelcom> initWithRepresentant(vx::Quelcom* node) override {
        vx::Ref<vx::Quelcom> rep = vx::Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Attributes"});
        return rep;
    }
};

}  // namespace vxtest
