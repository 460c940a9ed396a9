/*
 * Decides which source a fork copies and puts the copy in place; the callers compare stamps
 * between the two steps.
 */
#include "flow/ForkRules.h"

#include "values/Parameter.h"

namespace vx::forkrules {

Ref<Quelcom> initForkOperands(Operation& fork, Ref<Quelcom> rep) {
    fork.initOperandsWithKeys({kAlimentation, kOrigin, kTrigger});
    if (rep) rep->setAlwaysUpdate();
    return rep;
}

Choice chooseSource(const Operation& fork, const Quelcom& forkNode) {
    Choice c;
    bool ignoreFeed = false;
    if (auto* t = as<Parameter>(static_cast<Object*>(fork.operandForKey(kTrigger)))) {
        const float v = t->value();
        // A zero trigger with nothing held falls through, so a first copy can be taken.
        if (v == 0.0f && forkNode.indirection()) {
            c.hold = true;
            return c;
        }
        ignoreFeed = v < 0.0f;
    }
    Quelcom* feed = ignoreFeed ? nullptr : fork.operandForKey(kAlimentation);
    // A trigger of -1 goes straight to "Origin"; 1, or no trigger, tries the feed first. Only the
    // feed is tested for being usable.
    c.source = feed && !feed->isNotUsable() ? feed : fork.operandForKey(kOrigin);
    return c;
}

Quelcom* heldValue(const Quelcom& forkNode) {
    return forkNode.indirection() ? forkNode.resolveIndirection() : nullptr;
}

uint32_t takeCopy(Quelcom& forkNode, Quelcom* source) {
    Ref<Quelcom> held = source ? source->copyNode() : nullptr;
    if (held) held->setBubble(forkNode.bubble());
    forkNode.setIndirection(held.get());
    return result::kChanged;
}

}  // namespace vx::forkrules
