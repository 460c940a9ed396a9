#include "core/ForkLoops.h"

#include "core/Quelcom.h"

namespace vx {

LoopSets::~LoopSets() {
    // Only reached once the fork's node has gone, so no registration is left to undo.
    loopContent_.clear();
    external_.clear();
}

void LoopSets::addToLoopContent(std::span<Quelcom* const> nodes) {
    for (Quelcom* n : nodes) loopContent_.insert(n);
}

void LoopSets::invalidateLoopContent() {
    loopContent_.clear();
    setExternalOperands(nullptr);
}

void LoopSets::setExternalOperands(const NodeSet* operands) {
    if (operands == &external_) return;
    if (operands ? *operands == external_ : external_.empty()) return;
    NodeSet old = std::move(external_);
    external_.clear();
    if (forkNode_) {
        Ref<Quelcom> keep(forkNode_);  // the old members may hold the fork's last counts
        for (Quelcom* m : old) m->isNoLongerOperandOf(forkNode_);
        if (operands)
            for (Quelcom* m : *operands) m->isOperandOf(forkNode_);
    }
    if (operands) external_ = *operands;
}

void LoopSets::disengageExternalOperandsInside(const NodeSet& inside) {
    NodeSet rest = external_;
    rest.eraseAll(inside);
    setExternalOperands(&rest);
}

}  // namespace vx
