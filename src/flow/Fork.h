#pragma once
// Holds a copy of a value: the source is "Alimentation" (the feed) when usable, else "Origin";
// "Trigger" 0 holds the copy, a negative trigger resets it from "Origin". The fork's node points
// at its copy (indirection) and reports a change only when it takes a new one.
//
// The only node through which a closed loop of the graph may pass: the marking gives it the
// nodes of its loop and the operands that enter the loop from outside, and while the feed is
// being computed (the loop asks the fork for its value) the fork leaves the feed out of its
// operands, which breaks the cycle.
#include <cstdint>
#include <span>
#include <vector>

#include "core/ForkLoops.h"
#include "core/Operation.h"

namespace vx {

class Fork : public Operation, public ForkLoops {
    VX_OBJECT(Fork)
public:
    Fork();
    ~Fork() override;

    // Keys "Alimentation", "Origin", "Trigger"; the node is marked alwaysUpdate.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // Always computable; marks the node alwaysUpdate again.
    void updateDefinition() override;
    // 0 unchanged (holding, or the held value has the source's stamp), 2 a new copy taken; asked
    // from inside its own loop: 6 when the held value is new to the loop, else 4.
    uint32_t performOperation() override;
    // While the feed is being computed: "Origin" and "Trigger" only.
    const std::vector<Quelcom*>& operands() override;
    // The fork leaves its loop bookkeeping.
    void willDie() override;

    ForkLoops* asFork() noexcept override { return this; }
    const NodeSet& loopContent() const override { return sets_.loopContent(); }
    void addToLoopContent(std::span<Quelcom* const> nodes) override;
    void invalidateLoopContent() override;
    const NodeSet& externalOperands() const override { return sets_.externalOperands(); }
    void setExternalOperands(const NodeSet* operands) override;
    void disengageExternalOperandsInside(const NodeSet& inside) override;
    void forgetLoopNode(Quelcom* node) override { sets_.forgetLoopNode(node); }
    // Operation's own list of outside operands stays its operands: the marking removes the loop's
    // nodes (the feed among them) from it.
    using Operation::externalOperands;

    double lastReleasedDoB() const noexcept { return lastReleasedDoB_; }
    double releasedDoB() const noexcept { return releasedDoB_; }
    bool linksFromExternalOperandsCached() const noexcept { return linksCached_; }

    // The operation frame, then the external operands (one object, a set). An archive of version
    // 0 has no set; the nodes' archived user sets bring back the fork's registrations.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    // The sets with the fork's node as the user registered with external operands.
    LoopSets& sets();
    bool feedBeingUpdated() const;

    double lastReleasedDoB_ = 0.0;
    double releasedDoB_ = 0.0;
    LoopSets sets_;
    bool linksCached_ = false;
    std::vector<Quelcom*> narrowed_;
};

}  // namespace vx
