#pragma once
// Placeholder for an archived node class this system lacks.
#include "core/Quelcom.h"

namespace vx {

class UnknownQuelcom : public Quelcom {
    VX_OBJECT(UnknownQuelcom)
public:
    // Reads the node frame, then skips what the unknown class wrote after it.
    void initWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
