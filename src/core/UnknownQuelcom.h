#pragma once
// Placeholder for an archived node class this system lacks.
#include "core/Quelcom.h"

namespace vx {

class UnknownQuelcom : public Quelcom {
    VX_OBJECT(UnknownQuelcom)
public:
    // Reads the node frame, then skips what the unknown class wrote after it.
    void initWithCoder(TypedUnarchiver& coder) override;
    // The unknown class's value inside the frame of a constant: skipped up to the property
    // dictionary (the next object group). A value holding objects of its own cannot be told from
    // the dictionary this way; such a stream then fails to read, cleanly.
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
