#pragma once
// The point of a contour ("Track") at "Parameter": by curve parameter (flavor 0), arc length
// (1) or abscissa (2). status 1 without track, 256 a track that is not a contour; bit 1 added
// without "Parameter", 512 for one that is not a number.
#include "core/Operation.h"

namespace vx {

class Parameter;

class Follow : public Operation {
    VX_OBJECT(Follow)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    // 2 with the point found; 1 otherwise (the result is left).
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    // The curve parameter of the last point found (0 when none was).
    float parametric() const noexcept { return parametric_; }

private:
    float parametric_ = 0.0f;
};

}  // namespace vx
