/*
 * Keeps an interface node aliased to its declared node and, on the operand side, passes
 * redirections and updates on to the enclosing bubble's operation. Detaching is a redirection to
 * none, so it takes the same path.
 */
#include "bubbles/InvisibleId.h"

#include "core/Quelcom.h"
#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS(InvisibleId, RoutingId, 0)

Operation* InvisibleId::bubbleOperation() const {
    Quelcom* self = representant();
    Quelcom* scope = self ? self->bubble() : nullptr;
    return scope ? scope->operation() : nullptr;
}

uint32_t InvisibleId::detachOperandIdenticalTo(Quelcom* node) {
    if (!node) return Operation::detachOperandIdenticalTo(nullptr);
    // Bypasses RoutingId's detach, which would move the interface node's users over to `node`.
    return redirectOperandIdenticalTo(node, nullptr);
}

uint32_t InvisibleId::redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) {
    // Read before the bubble's operation runs, because that call may replace this operand and the
    // match with `old` would be lost.
    const bool declared = coupleForKey(kInvisible) && directOperandForKey(kInvisible) == old;
    if (isOperandSide())
        if (Operation* scopeOp = bubbleOperation()) scopeOp->redirectOperandIdenticalTo(old, towards);
    const uint32_t n = RoutingId::redirectOperandIdenticalTo(old, towards);
    // The bubble's operation may already have rewired this node through its key: it still counts.
    if (n == 0 && declared && directOperandForKey(kInvisible) == towards) return 1;
    return n;
}

uint32_t InvisibleId::performOperation() {
    // The alias is renewed first, so the bubble's operation resolves its operands against the
    // current node.
    pointAtDeclared();
    if (isOperandSide())
        if (Operation* scopeOp = bubbleOperation()) scopeOp->resolveIndirections();
    return result::kChanged;
}

const Class* InvisibleId::vignetteClass() const { return Class::named("VRouting"); }

}  // namespace vx
