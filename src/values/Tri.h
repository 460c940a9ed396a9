#pragma once
// Dot (flavor 0) or the z of the cross product (other flavors) of two edges of a triangle: from
// "Reference point" to "Axle point" (the x axis when absent) and to "Third point".
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class Tri : public Operation {
    VX_OBJECT(Tri)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // bit 1: the reference or the third point is missing; 256 / 512 / 1024: an operand that is
    // not a vector.
    void updateDefinition() override;
    // 2 with the value set; 1 when not computable or an edge has length 0.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
};

}  // namespace vx
