/*
 * Builds a root bubble, gives it its operation, then adopts the nodes that have no scope yet.
 */
#include "bubbles/RootBulle.h"

#include "bubbles/BubbleOp.h"
#include "platform/Class.h"

namespace vx {

VX_DEFINE_CLASS(RootBulle, Bulle, 0)

Ref<RootBulle> RootBulle::rootBulleWithRoot(const NodeList& nodes) {
    Ref<RootBulle> root = make<RootBulle>();
    Ref<BubbleOp> op = make<BubbleOp>();
    op->initWithRepresentant(root.get());
    root->setOperation(op.get());
    // A node listed twice is added once, since addElement gives it a bubble.
    for (const Ref<Quelcom>& n : nodes)
        if (n && !n->bubble()) root->addElement(n.get());
    return root;
}

Ref<Quelcom> RootBulle::makeRootScope(const std::vector<Quelcom*>& nodes) {
    NodeList list(nodes.begin(), nodes.end());
    return rootBulleWithRoot(list);
}

}  // namespace vx
