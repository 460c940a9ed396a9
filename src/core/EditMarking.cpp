#include "core/EditMarking.h"

#include "core/ForkLoops.h"
#include "core/NodeSet.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/UserSet.h"

namespace vx {

namespace {

// How far ahead of its turn, in nodes of the sweep, each stage of a node's fetching happens. A
// step of the sweep is short against a miss, and the order's nodes lie anywhere in memory.
constexpr size_t kFetchNode = 48, kFetchOperation = 24, kFetchOperands = 12;

// The precedence walk's guard against runaway depths: a bundle this large keeps the walk's verdict.
constexpr size_t kSweepLimit = size_t(1) << 24;

}  // namespace

// A marking reuses its thread's order (one edit pass at a time), or has its own when one is in use.
EditMarking::EditMarking() { left_->nodes.clear(); }

EditMarking::~EditMarking() { left_->nodes.clear(); }

bool EditMarking::markChanged(std::span<Quelcom* const> changed, uint32_t id, NodeSet& bundle) {
    bool sound = true;
    for (size_t i = 0; i < changed.size(); ++i) {
        // Changed nodes lie anywhere in memory, and many mark nothing more than themselves.
        if (i + kFetchNode < changed.size()) {
            const char* far = reinterpret_cast<const char*>(changed[i + kFetchNode]);
            __builtin_prefetch(far);
            __builtin_prefetch(far + 64);
        }
        if (i + kFetchOperation < changed.size()) changed[i + kFetchOperation]->prefetchOperation();
        Quelcom* n = changed[i];
        n->setForcedUpdate();
        if (!mark(n, id, bundle)) sound = false;
    }
    if (!sound) forgetLoops(bundle);
    return sound;
}

void EditMarking::forgetLoops(const NodeSet& bundle) {
    for (size_t i = 0; i < bundle.size(); ++i) {
        Quelcom* n = bundle[i];
        n->clearLoops();
        if (Operation* op = n->operation(); op && op->asFork()) op->asFork()->invalidateLoopContent();
    }
}

bool EditMarking::precede(const NodeSet& bundle) {
    swept_ = sweep(bundle);
    if (swept_) return true;
    bool sound = true;
    for (size_t i = 0; i < bundle.size(); ++i) {
        Quelcom* n = bundle[i];
        n->cachePrecedence();
        if (n->closesInvalidLoop()) sound = false;
    }
    return sound;
}

// cachePrecedence for each node of a plain part, in an order where its marked operands come
// first. Every node was reset by the marking (precedence and layout hint 0, no loops), and the
// walk over operands would find each one settled: what remains of cachePrecedence is its step 4.
// Its loop check (step 5) cannot fire: every user is a marked node, still at 0 when the node is
// settled. A node the sweep cannot settle alone (an operand not settled, an interface node, a
// special link) undoes the sweep.
bool EditMarking::sweep(const NodeSet& bundle) {
    if (!plain_ || left_->nodes.size() != bundle.size() || left_->nodes.size() >= kSweepLimit) return false;
    // Users that came or went after the marking confirmed them void its verdict (a fork's loop
    // bookkeeping changes users when the marking resets it).
    if (UserSet::changeCount() != userChanges_) return false;
    Quelcom* const* order = left_->nodes.data();
    const size_t count = left_->nodes.size();
    size_t k = count;
    bool settled = true;
    while (k > 0) {
        --k;
        if (k >= kFetchNode) __builtin_prefetch(order[k - kFetchNode]);
        if (k >= kFetchOperation) order[k - kFetchOperation]->prefetchOperation();
        if (k >= kFetchOperands) order[k - kFetchOperands]->prefetchOperands();
        Quelcom* n = order[k];
        Operation* op = n->operation();
        if (!op) {
            n->precedence_ = n->layoutHint_ = 2;
            continue;
        }
        uint32_t p = 1, h = 1;
        bool any = false;
        // anyOperand stops at the first operand the predicate holds for: here, one that stops
        // the sweep.
        const bool stopped = op->anyOperand([&](const Quelcom* q) {
            any = true;
            if (q->precedence_ == 0) return true;
            // Marked interface nodes made the part not plain; others answer for themselves.
            if (q->updateId_ != id_)
                if (const Operation* qop = q->operation(); qop && qop->isInvisibleId()) return true;
            if (q->precedence_ >= p) p = q->precedence_ + 1;
            if (q->layoutHint_ >= h) h = q->layoutHint_ + 1;
            return false;
        });
        if (stopped || (!any && n->specialLink())) {
            settled = false;
            break;
        }
        if (!any) p = h = 2;
        n->precedence_ = p;
        n->layoutHint_ = h;
    }
    if (settled) return true;
    // The walk starts from the marking's state.
    for (size_t i = k + 1; i < count; ++i) order[i]->precedence_ = order[i]->layoutHint_ = 0;
    return false;
}

}  // namespace vx
