/*
 * Points a node at its feed, without copying, when the trigger carries a new stamp.
 * updateDefinition requires both operands, and currentDoB_ remembers the stamp that was last acted
 * on.
 */
#include "flow/Propagate.h"

#include <cstdio>

#include "core/Quelcom.h"
#include "platform/Class.h"
#include "platform/Numbers.h"

namespace vx {

VX_DEFINE_CLASS(Propagate, Operation, 0)

namespace {
constexpr const char* kAlimentation = "Alimentation";
constexpr const char* kTrigger = "Trigger";
}  // namespace

Ref<Quelcom> Propagate::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kAlimentation, kTrigger});
    return rep;
}

void Propagate::updateDefinition() {
    const uint32_t status = operandForKey(kAlimentation) && operandForKey(kTrigger) ? 0 : 1;
    setStatus(status);
    setDefined(status == 0);
}

uint32_t Propagate::performOperation() {
    if (status() != 0) return result::kIrregular;
    Quelcom* node = representant();
    if (!node) return result::kIrregular;
    const Quelcom* t = directOperandForKey(kTrigger);
    const double stamp = t ? t->dateOfBirth() : 0.0;
    // The stamps are printed before the comparison, so passes that change nothing are traced too.
    if (debugState() & 2) {
        std::fputs(formatC("Date of birth %f, current %f\n", stamp, currentDoB_).c_str(), stdout);
        std::fflush(stdout);
    }
    // From 0, a trigger stamp of 12.5 sets the indirection and answers 2; the next pass with 12.5
    // answers 0, even if the feed has changed meanwhile.
    if (currentDoB_ == stamp) return 0;
    node->setIndirection(operandForKey(kAlimentation));
    currentDoB_ = stamp;
    return result::kChanged;
}

}  // namespace vx
