// Precedence of nodes and of the loops through forks. The walk keeps its own stack of frames in
// place of the recursion between cachePrecedence and cacheLoopsPrecedence:checkInterlocks:, so
// chains of any length are safe.
#include <algorithm>
#include <memory>

#include "core/DocumentHooks.h"
#include "core/ForkLoops.h"
#include "core/Quelcom.h"
#include "platform/Log.h"

namespace vx {

// Settles the precedence of nodes, or of a group of forks, by stepping a stack of frames instead
// of recursing. An entry call pushes one frame and run() steps the topmost until none is left. A
// step either finishes its frame or pushes a child and answers false, to resume later from its
// saved stage and index. Node and loop frames push each other, and results travel through the
// nodes: in precedence_, 0 is not computed, 1 is being computed, and ordinary settled values start
// at 2.
class PrecedenceWalk {
public:
    // Walks reuse their thread's stacks, one per nesting level (a scope's own precedence may start
    // a walk from inside another), so a walk costs no allocation once the stacks have grown.
    explicit PrecedenceWalk(Quelcom* receiver) : receiver_(receiver), frames_(stackForLevel()) {}
    // Clearing keeps the vector's capacity for the next walk at this level. The decrement pairs
    // with the increment in stackForLevel, so walks must end in the reverse order of their start.
    ~PrecedenceWalk() {
        frames_.clear();
        --level();
    }
    // A copy would share the frames and lower the level a second time on destruction.
    PrecedenceWalk(const PrecedenceWalk&) = delete;
    PrecedenceWalk& operator=(const PrecedenceWalk&) = delete;

    uint32_t node(Quelcom* n) {
        pushNode(n);
        run();
        return n->precedence_;
    }

    // The walk settles the forks; the answer is what the receiver holds afterwards, which changes
    // only if the walk reaches it or it is itself one of the forks.
    uint32_t loops(std::vector<Quelcom*> forks, bool check) {
        pushLoops(receiver_, std::move(forks), check);
        run();
        return receiver_->precedence_;
    }

private:
    // Node frames go through kStart, kLoops, kOperands and kUsers; loop frames go from kStart to
    // either kExternal or kInterlocked.
    enum Stage { kStart, kLoops, kOperands, kUsers, kInterlocked, kExternal };

    struct Frame {
        bool isNode;
        Stage stage;
        Quelcom* node;  // node frames: the node; loop frames: the receiver
        size_t index = 0;
        // The running results: p is one more than the highest precedence met so far, h the same
        // for the layout depth.
        uint32_t p = 0, h = 0;
        // Set by run() when the child above has finished. It lets the resumed step accept an
        // operand whose precedence is still low instead of pushing it again without end.
        bool childDone = false;
        bool check = false;
        UpdateFlow* flow = nullptr;
        // Loop frames only (node frames, by far the most, carry none): L and X.
        struct Loops {
            std::vector<Quelcom*> forks;
            std::vector<Quelcom*> external;
        };
        std::unique_ptr<Loops> loops;
    };

    struct Frame;
    static size_t& level() {
        thread_local size_t depth = 0;
        return depth;
    }
    // The stacks are held by pointer, so adding one for a nested walk does not move the vector an
    // outer walk refers to through frames_.
    static std::vector<Frame>& stackForLevel() {
        thread_local std::vector<std::unique_ptr<std::vector<Frame>>> stacks;
        const size_t l = level()++;
        if (stacks.size() <= l) stacks.push_back(std::make_unique<std::vector<Frame>>());
        return *stacks[l];
    }

    // Runaway guard for malformed graphs: far beyond any real document's depth.
    static constexpr size_t kMaxFrames = size_t(1) << 24;

    // Pushing may move the frames, so a Frame pointer held by the caller is dead afterwards; the
    // steps return right after a push.
    void pushNode(Quelcom* n) {
        Frame f;
        f.isNode = true;
        f.stage = kStart;
        f.node = n;
        frames_.push_back(std::move(f));
    }

    void pushLoops(Quelcom* receiver, std::vector<Quelcom*> forks, bool check) {
        Frame f;
        f.isNode = false;
        f.stage = kStart;
        f.node = receiver;
        f.loops = std::make_unique<Frame::Loops>();
        f.loops->forks = std::move(forks);
        f.check = check;
        frames_.push_back(std::move(f));
    }

    UpdateFlow& flowOf(Quelcom* n) {
        if (n->document_) return n->document_->updateFlow();
        if (!ownFlow_) ownFlow_ = std::make_unique<UpdateFlow>();
        return *ownFlow_;
    }

    void run() {
        while (!frames_.empty()) {
            if (frames_.size() > kMaxFrames) {
                vx::log("Loop precedence caching : Flow stack inconsistent");
                for (Frame& f : frames_)
                    if (f.isNode) {
                        f.node->precedence_ = Quelcom::kPrecedenceInvalidLoop;
                        f.node->flags_.invalidLoop = true;
                    }
                frames_.clear();
                return;
            }
            const size_t depth = frames_.size();
            // The step gets an index rather than a reference, because a push inside it can
            // reallocate the stack.
            const bool done = frames_.back().isNode ? stepNode(depth - 1) : stepLoops(depth - 1);
            if (done) {
                frames_.pop_back();
                if (!frames_.empty()) frames_.back().childDone = true;
            }
        }
    }

    static bool isFork(const Quelcom* q) { return q && q->operation() && q->operation()->asFork(); }

    // One step of cachePrecedence; answers true when the node's precedence is settled.
    bool stepNode(size_t at) {
        Frame* f = &frames_[at];
        Quelcom* n = f->node;
        switch (f->stage) {
            case kStart:
                if (n->precedence_ > 1) return true;
                if (!n->operation()) {
                    n->precedence_ = n->layoutHint_ = 2;
                    return true;
                }
                f->stage = kLoops;
                f->index = 0;
                [[fallthrough]];
            case kLoops:
                // Cleared so that a finished loop frame is not mistaken later for a finished first
                // operand, which would then be used uncomputed.
                f->childDone = false;
                while (f->index < n->loops().size()) {
                    Quelcom* fork = n->loops()[f->index++].get();
                    // The index has already moved on, so each fork is tried once even if its
                    // precedence stays low.
                    if (fork->precedence_ <= 1) {
                        pushLoops(n, {fork}, true);
                        return false;
                    }
                }
                // The loop walk may have settled this node too, for instance when it is one of the
                // forks; only the check of its users remains.
                if (n->precedence_ > 1) {
                    f->stage = kUsers;
                    return stepNode(at);
                }
                // A path that comes back here through operands finds 1, not 0, and so does not
                // push the node again.
                n->precedence_ = n->layoutHint_ = 1;  // being computed
                n->flags_.invalidLoop = false;
                if (n->operation()->operandSpan().empty()) {
                    if (Quelcom* link = n->specialLink()) {
                        Operation* op = link->operation();
                        n->precedence_ = op ? op->givePrecedenceTo(n) : 1;
                    }
                    if (n->precedence_ <= 1) n->precedence_ = 2;
                    n->layoutHint_ = n->precedence_;
                    return true;
                }
                f->p = f->h = 1;
                f->index = 0;
                f->stage = kOperands;
                [[fallthrough]];
            case kOperands: {
                std::span<Quelcom* const> ops = n->operation()->operandSpan();
                for (;;) {
                    f = &frames_[at];
                    if (f->index >= ops.size()) break;
                    Quelcom* q = ops[f->index];
                    // Only 0 is pushed: an operand at 1 is already being computed, and pushing it
                    // would go round the cycle.
                    if (q->precedence_ == 0 && !f->childDone) {
                        pushNode(q);
                        return false;
                    }
                    f->childDone = false;
                    // Operands at 2 and 4 take p from 1 to 3, then to 5.
                    if (q->precedence_ >= f->p) f->p = q->precedence_ + 1;
                    bool counts = true;
                    uint32_t depth = q->layoutHint_;
                    if (Operation* qop = q->operation(); qop && qop->isInvisibleId()) {
                        if (Quelcom* b = q->bubble()) b->cacheBullePrecedence();
                        f = &frames_[at];
                        ops = n->operation()->operandSpan();  // the scope's walk may have changed it
                        // Such an operand counts for the layout only with flavor 0, and then as
                        // depth 1: one at precedence 6 can give p = 7 but h = 2.
                        counts = qop->flavor() == 0;
                        depth = 1;
                    }
                    if (counts && depth >= f->h) f->h = depth + 1;
                    ++f->index;
                }
                n->precedence_ = f->p;
                n->layoutHint_ = f->h;
                f->stage = kUsers;
                [[fallthrough]];
            }
            case kUsers:
                // A user computed no later than this node closes a loop that has no fork.
                n->builtOnMe_.forEach([&](Quelcom* u, uint32_t) {
                    // A node settling at 5 with a user at 3 is flagged, one with a user at 6 is
                    // not. Users at 0 or 1 have no settled value to compare, and forks may close a
                    // loop.
                    if (u->precedence_ >= 2 && u->precedence_ <= n->precedence_ && !isFork(u) && u->document_) {
                        n->precedence_ = Quelcom::kPrecedenceInvalidLoop;
                        n->flags_.invalidLoop = true;
                    }
                });
                return true;
            default:
                return true;
        }
    }

    // One step of cacheLoopsPrecedence:checkInterlocks:.
    bool stepLoops(size_t at) {
        Frame* f = &frames_[at];
        switch (f->stage) {
            case kStart: {
                f->flow = &flowOf(f->node);
                // This list is now the last one, which is why the searches below stop at i + 1 <
                // size. Each way out of the frame pops it again.
                f->flow->pushIntoUpdateFlowStack(f->loops->forks);
                NodeSet content;
                for (Quelcom* fork : f->loops->forks)
                    if (ForkLoops* fl = fork->operation() ? fork->operation()->asFork() : nullptr)
                        content.insertAll(fl->loopContent());
                bool interlocked = false;
                // A fork at 1 is already being computed further down the stack. The merged frame
                // is pushed with check off, or its own forks at 1 would send it back here.
                if (f->check)
                    for (Quelcom* fork : f->loops->forks) interlocked = interlocked || fork->precedence_ == 1;
                if (interlocked) {
                    const auto& lists = f->flow->loopLists();
                    size_t l = lists.size();
                    // Finds the outermost earlier list sharing a fork with this one; l stays at
                    // lists.size() when there is none.
                    for (size_t i = 0; i + 1 < lists.size() && l == lists.size(); ++i)
                        for (Quelcom* x : lists[i])
                            if (std::find(f->loops->forks.begin(), f->loops->forks.end(), x) != f->loops->forks.end()) {
                                l = i;
                                break;
                            }
                    if (l == lists.size()) {
                        vx::log("Loop precedence caching : Flow stack inconsistent");
                        f->flow->popLoopList();
                        return true;
                    }
                    // All interlocked loops are computed as one.
                    std::vector<Quelcom*> all;
                    NodeSet seen;
                    // With lists {A}, {B} and this one {A}, l is 0 and the merged group is A, B,
                    // each fork once.
                    for (size_t i = l; i + 1 < lists.size(); ++i)
                        for (Quelcom* x : lists[i])
                            if (seen.insert(x)) all.push_back(x);
                    for (Quelcom* x : f->loops->forks)
                        if (seen.insert(x)) all.push_back(x);
                    f->stage = kInterlocked;
                    Quelcom* receiver = f->node;
                    pushLoops(receiver, std::move(all), false);
                    return false;
                }
                // The operands that enter the loops from outside.
                NodeSet external;
                for (Quelcom* c : content)
                    if (Operation* op = c->operation())
                        for (Quelcom* m : op->externalOperands())
                            if (!content.contains(m)) external.insert(m);
                f->loops->external = external.members();
                // Marked before the outside operands are walked, so that a path leading back to
                // one of these forks is recognised as interlocked.
                for (Quelcom* fork : f->loops->forks) fork->precedence_ = 1;
                // With nothing entering from outside the forks get 2, the lowest settled value.
                // Otherwise outside operands at 3 and 6 raise p to 4, then 7, and the forks share
                // 7.
                f->p = f->loops->external.empty() ? 2 : 0;
                f->index = 0;
                f->childDone = false;
                f->stage = kExternal;
                [[fallthrough]];
            }
            case kExternal:
                while (f->index < f->loops->external.size()) {
                    Quelcom* m = f->loops->external[f->index];
                    // Unlike the operand step, this also walks an operand at 1, once; after that
                    // its value is taken as it is.
                    if (m->precedence_ <= 1 && !f->childDone) {
                        pushNode(m);
                        return false;
                    }
                    f->childDone = false;
                    if (m->precedence_ >= f->p) f->p = m->precedence_ + 1;
                    ++f->index;
                }
                {
                    NodeSet x;
                    x.insertAll(f->loops->external);
                    // Forks settled meanwhile, by a merged group pushed above this frame, keep
                    // their precedence and outside operands.
                    for (Quelcom* fork : f->loops->forks)
                        if (fork->precedence_ <= 1) {
                            fork->precedence_ = f->p;
                            if (ForkLoops* fl = fork->operation() ? fork->operation()->asFork() : nullptr)
                                fl->setExternalOperands(&x);
                        }
                }
                f->flow->popLoopList();
                return true;
            case kInterlocked:
                // The merged frame has already settled the forks, so only this frame's own list is
                // left to remove.
                f->flow->popLoopList();
                return true;
            default:
                return true;
        }
    }

    Quelcom* receiver_;
    // Belongs to the thread, not to the walk, which is why the destructor empties it.
    std::vector<Frame>& frames_;
    std::unique_ptr<UpdateFlow> ownFlow_;  // for nodes outside every document, made when needed
};

uint32_t Quelcom::walkPrecedence() { return PrecedenceWalk(this).node(this); }

uint32_t Quelcom::cacheLoopsPrecedence(const std::vector<Quelcom*>& forks, bool checkInterlocks) {
    return PrecedenceWalk(this).loops(forks, checkInterlocks);
}

}  // namespace vx
