#pragma once
// A direction turned by "Theta" (radians) in the XY plane: the x axis, the "Axis" vector, or
// the "Axis" point about the "Reference" point; scaled to "Radius" when given. status 0..3 by
// the operands present (reference 2, axis 1), 4 without theta; +256 / 512 / 1024 / 2048 an
// operand of the wrong class.
#include "core/Operation.h"

namespace vx {

class Vector;
class Parameter;

class Polar : public Operation {
    VX_OBJECT(Polar)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    // 1 when not computable or the direction has no length.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    Vector* reference() const noexcept { return reference_; }
    Vector* axis() const noexcept { return axis_; }
    Parameter* thetaModif() const noexcept { return thetaModif_; }
    Parameter* radiusModif() const noexcept { return radiusModif_; }

private:
    Vector* reference_ = nullptr;
    Vector* axis_ = nullptr;
    Parameter* thetaModif_ = nullptr;
    Parameter* radiusModif_ = nullptr;
};

}  // namespace vx
