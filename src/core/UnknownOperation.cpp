/*
 * Stands in for an operation by reading its common part and computing through the base class.
 */
#include "core/UnknownOperation.h"

#include "core/Quelcom.h"
#include "platform/Class.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(UnknownOperation, Operation, 0)

uint32_t UnknownOperation::performOperation() {
    // A log already present is kept, not overwritten.
    if (Quelcom* rep = representant(); rep && !rep->log()) rep->logPhrase("Vignette not found");
    return Operation::performOperation();
}

void UnknownOperation::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    coder.skipToEndOfObject();
}

}  // namespace vx
