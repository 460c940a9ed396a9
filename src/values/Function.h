#pragma once
// One of five functions of the number "x in f(x)": 0 1/x, 1 floor, 2 log10, 3 cos, 4 sin
// (radians). Other flavors leave the value as it is.
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class Function : public Operation {
    VX_OBJECT(Function)
public:
    enum Flavor : uint32_t { kInverse = 0, kFloor = 1, kLog10 = 2, kCos = 3, kSin = 4 };

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1: no operand; 256: an operand that is not a parameter.
    void updateDefinition() override;
    // 2 with the value set; 1 when undefined (1/0, log10 of x <= 0); 0 when floor finds the
    // result unchanged.
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    // The operation frame, then the flavor again ("I").
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
