#pragma once
// Points at "One" or "Zero" (the node itself, not a copy): "One" when "Pick" is a number not
// below 0.5, "Zero" otherwise (also without "Pick").
#include <cstdint>

#include "core/Operation.h"

namespace vx {

class Choose : public Operation {
    VX_OBJECT(Choose)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // status 1024: a "Pick" that is not a parameter; missing "One" or "Zero" do not matter.
    void updateDefinition() override;
    // 0 when the choice and the chosen node's stamp are those already taken, else 2.
    uint32_t performOperation() override;

    // The stamp of the node last pointed to (0 after loading).
    double currentDoB() const noexcept { return currentDoB_; }

private:
    double currentDoB_ = 0.0;
};

}  // namespace vx
