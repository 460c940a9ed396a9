#pragma once
// A number with a unit: the value shown is `baseline` times the unit of the flavor. The result's
// value always wins: one that does not match baseline and unit becomes the new baseline with
// unit 1 (through the transient flavor 10).
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class Absolut : public Operation {
    VX_OBJECT(Absolut)
public:
    // Set when the result's value no longer matches: the next computation takes it as baseline.
    static constexpr uint32_t kTakeValueFlavor = 10;

    // No operands; the result starts at 1, the flavor at 0, the baseline at 0.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;

    float baseline() const noexcept { return baseline_; }
    void setBaseline(float b) noexcept { baseline_ = b; }
    // baseline x unit (products in double, rounded to float32); 0 for flavors above 9.
    float valueWithBaseline() const;

    // The operation frame, then the baseline ("f"); an archive of version 0 has no baseline and
    // takes the value at the first computation.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    float baseline_ = 0.0f;
};

}  // namespace vx
