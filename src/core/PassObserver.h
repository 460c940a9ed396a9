#pragma once
// What watches a document's update passes from outside the engine: the tool's trace and profiler,
// the player's inspector. Every call comes on the update thread with updateLock held, so an
// observer reads nodes freely there and must not wait for the main thread.
//
// An observer that does not trace costs the pass nothing per node: the engine picks its traced
// evaluation loop once per pass, only while some observer asks for evaluations.
#include <cstdint>

namespace vx {

class Quelcom;

class PassObserver {
public:
    virtual ~PassObserver() = default;

    // The pass `serial` (UpdateEngine::passSerial) begins; its request is taken.
    virtual void passBegins(uint64_t serial) { (void)serial; }
    // The pass has done its work: the values are those the pass leaves.
    virtual void passEnds(uint64_t serial) { (void)serial; }

    // Asked once per pass: whether evaluationBegins/Ends are wanted in it.
    virtual bool tracesEvaluations() const { return false; }
    // Around each evaluation, in order. An operation that evaluates nodes of its own (a confined
    // set) nests their evaluations inside its node's. `result` is what the evaluation answered:
    // 1 sound, 0 not (irregular, or operands not usable), a special code above 996 passed on.
    virtual void evaluationBegins(Quelcom& node) { (void)node; }
    virtual void evaluationEnds(Quelcom& node, uint32_t result) {
        (void)node;
        (void)result;
    }
};

}  // namespace vx
