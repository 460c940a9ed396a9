#pragma once
// The marking and precedence of an update pass after an edit. The marking is the node's own
// (marksAsUpdate); it also keeps the order in which its walks left the nodes and whether the
// marked part is plain: no loop met, every user confirmed by its operation, every node reset
// for the edit, no bubble interface node. Leaving order reversed is then an order of the marked
// part in which every node comes after its marked operands, so precedence settles each node from
// operands already settled, in one sweep without a walk. Anything else, and any node the sweep
// cannot settle from settled operands, goes to the precedence walk (cachePrecedence) over the
// bundle, as though the sweep had not run.
//
// One use: mark from each changed node, empty the flow stack, then precede once.
#include <cstdint>
#include <span>
#include <vector>

#include "core/ThreadScratch.h"

namespace vx {

class NodeSet;
class Quelcom;

class EditMarking {
public:
    EditMarking();
    ~EditMarking();
    EditMarking(const EditMarking&) = delete;
    EditMarking& operator=(const EditMarking&) = delete;

    // marksAsUpdate(id, bundle) from `start`, recording what the sweep needs. Every start is a
    // member of bundle already, and every marking of one use has the same id.
    bool mark(Quelcom* start, uint32_t id, NodeSet& bundle);
    // The engine's marking of the changed nodes: each in turn forced (setForcedUpdate) and marked,
    // even after one that refused a loop. False when one did, with the loops forgotten.
    bool markChanged(std::span<Quelcom* const> changed, uint32_t id, NodeSet& bundle);
    // After a refused marking: the loops it recorded in the bundle (on its nodes and in their
    // forks) are dropped, as the pass is given up before any precedence was settled. Kept, a
    // later walk reaching them through operands would go round them without end.
    static void forgetLoops(const NodeSet& bundle);
    // Settles the precedence of every member of bundle, the one the marking filled. Answers false
    // when a node closes a loop without a fork.
    bool precede(const NodeSet& bundle);

    // Whether the last precede() settled the bundle by the sweep (tests and benchmarks).
    bool swept() const noexcept { return swept_; }

private:
    friend class MarkingWalk;

    bool sweep(const NodeSet& bundle);

    struct LeftOrder {
        std::vector<Quelcom*> nodes;  // the marked nodes in the order their walks left them
    };
    ThreadScratch<LeftOrder> left_;
    bool plain_ = true;
    bool swept_ = false;
    bool marked_ = false;
    uint32_t id_ = 0;
    uint64_t userChanges_ = 0;  // UserSet::changeCount() when the marking began
};

}  // namespace vx
