#pragma once
// The top scope of a document. It never lies inside another bubble, containment tests stop at it,
// and it has no aggregate container.
#include "bubbles/Bulle.h"

namespace vx {

class RootBulle : public Bulle {
    VX_OBJECT(RootBulle)
public:
    // A root bubble with a new BubbleOp as its operation, holding (through addElement) every
    // node of the list that has no scope yet, in list order. Used for documents older than the
    // archived root scope.
    static Ref<RootBulle> rootBulleWithRoot(const NodeList& nodes);
    // The same through the class registry, for callers below this layer.
    static Ref<Quelcom> makeRootScope(const std::vector<Quelcom*>& nodes);
};

}  // namespace vx
