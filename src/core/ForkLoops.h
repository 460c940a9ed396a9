#pragma once
// The loop bookkeeping every fork offers to the marking and loop precedence. An operation is a
// fork for the loop rules when Operation::asFork() answers its ForkLoops.
//
// LoopSets is the stock implementation: the loop content and the external operands, with the
// fork's node registered as a user of each external operand so that a change outside the loop
// reaches it.
#include <span>

#include "core/NodeSet.h"

namespace vx {

class Quelcom;

class ForkLoops {
public:
    virtual ~ForkLoops() = default;

    // The nodes of the loops through the fork.
    virtual const NodeSet& loopContent() const = 0;
    virtual void addToLoopContent(std::span<Quelcom* const> nodes) = 0;
    // Empties the loop content and drops the external operands.
    virtual void invalidateLoopContent() = 0;

    // Operands of the loop's nodes from outside the loop.
    virtual const NodeSet& externalOperands() const = 0;
    // None drops them.
    virtual void setExternalOperands(const NodeSet* operands) = 0;
    // Drops the members of `inside` from the external operands.
    virtual void disengageExternalOperandsInside(const NodeSet& inside) = 0;
    // A node of the loop content is going away. Forks that cannot drop one node forget the
    // whole content, which the next marking after an edit rebuilds.
    virtual void forgetLoopNode(Quelcom* node) { invalidateLoopContent(); }
};

class LoopSets final {
public:
    explicit LoopSets(Quelcom* forkNode = nullptr) : forkNode_(forkNode) {}
    LoopSets(const LoopSets&) = delete;
    LoopSets& operator=(const LoopSets&) = delete;
    ~LoopSets();

    void setForkNode(Quelcom* node) noexcept { forkNode_ = node; }

    const NodeSet& loopContent() const noexcept { return loopContent_; }
    void addToLoopContent(std::span<Quelcom* const> nodes);
    void invalidateLoopContent();
    void forgetLoopNode(Quelcom* node) { loopContent_.erase(node); }

    const NodeSet& externalOperands() const noexcept { return external_; }
    // Nothing when `operands` holds the current set; otherwise the fork's node leaves the users of
    // the old members and joins those of the new ones.
    void setExternalOperands(const NodeSet* operands);
    void disengageExternalOperandsInside(const NodeSet& inside);

private:
    Quelcom* forkNode_;
    NodeSet loopContent_;
    NodeSet external_;
};

}  // namespace vx
