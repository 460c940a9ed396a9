#pragma once
// The routing identity of bubble interface nodes. Its flavor tells the side: 0 for an operand
// interface node (its "Invisible" node is the outer node it stands for), 1 for a result interface
// node (its "Invisible" node is the inner node whose value leaves the bubble). On the operand side
// it keeps the bubble's operation in step.
#include "bubbles/RoutingId.h"

namespace vx {

class InvisibleId : public RoutingId {
    VX_OBJECT(InvisibleId)
public:
    static constexpr uint32_t kOperandSide = 0;
    static constexpr uint32_t kResultSide = 1;

    InvisibleId() { setInvisibleId(); }
    bool isOperandSide() const noexcept { return flavor() == kOperandSide; }

    // With a node: only this operation lets it go (the interface node's users are left alone).
    // With none: the operation is dying.
    uint32_t detachOperandIdenticalTo(Quelcom* node) override;
    // On the operand side the bubble's operation first redirects its own operand, so that its
    // operand table names the new outer node; then the ordinary redirection.
    uint32_t redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) override;
    // The alias, then (operand side) the bubble's operation resolves its operands again.
    uint32_t performOperation() override;
    const Class* vignetteClass() const override;

private:
    // The operation of the interface node's bubble, or none.
    Operation* bubbleOperation() const;
};

}  // namespace vx
