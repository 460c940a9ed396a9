/*
 * Compares the node's state, piece by piece, with that of a new node and answers false at the
 * first difference.
 */
#include "geometry/NodeAsMade.h"

#include "core/Quelcom.h"

namespace vx {

// The flag word has to equal regular exactly, so a single further bit is enough to refuse the
// node.
bool isAsMade(const Quelcom& node) noexcept {
    return node.flagWord() == Quelcom::Bit::regular && !node.operation() && !node.document() && !node.registeredIn() &&
           node.updateId() == 0 && node.precedence() == 0 && node.updateCount() == 0 && node.layoutHint() == 0 &&
           node.builtOnMeAsCountedSet().empty() && !node.father() && !node.bubble() && !node.objDicIfMade() &&
           !node.indirection() && !node.specialLink() && node.radius() == 0.0f && node.whereUsed().empty() &&
           !node.name();
}

}  // namespace vx
