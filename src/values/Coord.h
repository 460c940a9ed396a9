#pragma once
// A coordinate, the length or the XY angle of a vector ("Reference", less "Origin" when given).
// Flavors: 0 x, 1 y, 2 z, 3 length (the default), 4 angle in [0, 2 pi).
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class Coord : public Operation {
    VX_OBJECT(Coord)
public:
    static constexpr uint32_t kDefaultFlavor = 3;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1: no "Reference"; 256 / 512: an operand that is not a vector.
    void updateDefinition() override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
};

}  // namespace vx
