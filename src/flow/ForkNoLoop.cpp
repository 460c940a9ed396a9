/*
 * Applies the shared holding rule without any loop handling: updateDefinition checks the operands,
 * and performOperation compares stamps before taking a new copy.
 */
#include "flow/ForkNoLoop.h"

#include "core/Quelcom.h"
#include "flow/ForkRules.h"
#include "platform/Class.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(ForkNoLoop, Operation, 0)

using namespace forkrules;

Ref<Quelcom> ForkNoLoop::initWithRepresentant(Quelcom* node) {
    return initForkOperands(*this, Operation::initWithRepresentant(node));
}

void ForkNoLoop::updateDefinition() {
    // The two conditions add up: no feed and a "Trigger" of the wrong kind give 1025. A missing
    // feed blocks the operation even when "Origin" is present.
    uint32_t status = operandForKey(kAlimentation) ? 0 : 1;
    if (Quelcom* t = operandForKey(kTrigger); t && !t->isKindOf<Parameter>()) status += 1024;
    setStatus(status);
    setDefined(status == 0);
    if (Quelcom* rep = representant()) rep->setAlwaysUpdate();
}

uint32_t ForkNoLoop::performOperation() {
    if (status() != 0) return result::kIrregular;
    Quelcom* node = representant();
    if (!node) return result::kIrregular;
    const Choice choice = chooseSource(*this, *node);
    if (choice.hold) return 0;
    Quelcom* cur = heldValue(*node);
    // Equal stamps mean the copy is current.
    if (choice.source && cur && cur->dateOfBirth() == choice.source->dateOfBirth()) return 0;
    return takeCopy(*node, choice.source);
}

}  // namespace vx
