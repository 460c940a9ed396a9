#pragma once
// A point from three numbers, or a point offset by them. status: 0 the origin (nothing
// connected), 2 the three components, 3 the reference plus the components present; 1 an
// incomplete set of components, 4 a reference that is not a vector, 5 a component that is not a
// number.
#include "core/Operation.h"

namespace vx {

class Vector;
class Parameter;

class PointOp : public Operation {
    VX_OBJECT(PointOp)
public:
    // Given an existing node it takes it and declares no keys.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    Vector* reference() const noexcept { return reference_; }

private:
    Vector* reference_ = nullptr;  // the resolved operands as last read by updateDefinition
    Parameter* xModif_ = nullptr;
    Parameter* yModif_ = nullptr;
    Parameter* zModif_ = nullptr;
};

}  // namespace vx
