#pragma once
// Placeholder for an archived operation class this system lacks. It keeps the graph flowing:
// its computation logs "Vignette not found" into its node once, then answers the base code.
#include "core/Operation.h"

namespace vx {

class UnknownOperation : public Operation {
    VX_OBJECT(UnknownOperation)
public:
    uint32_t performOperation() override;
    // Reads the operation frame, then skips what the unknown class wrote after it.
    void initWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
