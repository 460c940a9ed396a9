#pragma once
// A loop inside one computation: the iterator (a number that is an output of the loop) counts
// from "Min" to "Max" in steps of 1, the nodes between the iterator and the loop's node (the
// body) are recomputed at each step by a confined update, and a copy of "Alimentation" is
// collected at each step into the loop's node, a container. At the end the iterator is put back to
// "Min" and the body recomputed once more, so that it shows the first step.
//
// The number of steps is counted with an integer fixed before the first step, so that a loop
// always ends, whatever "Min" and "Max" hold (a float iterator that no longer grows by 1, an
// infinite bound); loops longer than kMaxSteps are cut and logged.
//
// Outputs, in order: the loop's node, the iterator. Runs on the update thread only.
#include <cstdint>
#include <vector>

#include "core/NodeSet.h"
#include "core/Operation.h"
#include "platform/Ref.h"

namespace vx {

class Parameter;
class VXDocument;

class Bucle : public Operation {
    VX_OBJECT(Bucle)
public:
    static constexpr const char* kFeedKey = "Alimentation";
    static constexpr const char* kMinKey = "Min";
    static constexpr const char* kMaxKey = "Max";
    static constexpr const char* kIteratorName = "Iterator";
    static constexpr uint64_t kMaxSteps = 1000000;

    Bucle();
    ~Bucle() override;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    Parameter* iterator() const noexcept { return iterator_.get(); }

    // Status 1 without "Alimentation", |1 without "Min" or "Max", +512 / +1024 when "Min" / "Max"
    // is not a number. The node is always updated.
    void updateDefinition() override;
    uint32_t performOperation() override;

    bool multipleOutput() const override { return true; }
    std::vector<Quelcom*> outputs() const override;
    const Class& expectedResult() const override;

    // The number of steps from lo to hi (0 when either is not finite or hi < lo), at most
    // kMaxSteps.
    static uint64_t stepCount(double lo, double hi) noexcept;
    // The body as last gathered.
    const NodeSet& body() const noexcept { return body_; }

    void willDie() override;

    // The operation frame, then the iterator.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    void attachIterator();
    void refreshBody(VXDocument* doc);
    bool runBody(VXDocument* doc);

    Ref<Parameter> iterator_;
    NodeSet body_;
    std::vector<Quelcom*> bodyList_;
    uint32_t cacheUpdateId_ = 0;
    bool gathered_ = false;
};

// The iterator of a loop operation: a number named "Iterator" computed by a plain operation
// without operands, whose special link is the loop's node.
Ref<Parameter> makeLoopIterator(Quelcom* loopNode);
// The loop body: the nodes flowing down from the iterator until the loop's node, gathered again
// when the pass follows an edit of the graph (or when never gathered).
bool refreshLoopBody(VXDocument* doc, Quelcom* iterator, Quelcom* loopNode, NodeSet& body,
                     std::vector<Quelcom*>& list, uint32_t& cacheUpdateId, bool& gathered);
// One step of a loop: the iterator marked changed and a pass over the body, in its order.
bool runLoopBody(VXDocument* doc, Quelcom* iterator, const std::vector<Quelcom*>& list);

}  // namespace vx
