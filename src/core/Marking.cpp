// Marking of nodes for an update pass, the loops it finds after an edit, and the bounded marking
// of confined evaluations. Both walks keep their own stack, so chains of any length are safe.
#include <algorithm>

#include "core/DocumentHooks.h"
#include "core/EditMarking.h"
#include "core/ForkLoops.h"
#include "core/Quelcom.h"
#include "core/ThreadScratch.h"
#include "platform/Log.h"
#include "platform/Prefetch.h"

namespace vx {

class MarkingWalk {
public:
    // With a record, the walk also tells it the order it leaves the nodes in and whether the part
    // it marks is plain (EditMarking).
    MarkingWalk(uint32_t id, NodeSet& bundle, EditMarking* record = nullptr)
        : id_(id), bundle_(bundle), record_(record) {}
    ~MarkingWalk() {
        stacks_->frames.clear();
        stacks_->users.clear();
    }
    MarkingWalk(const MarkingWalk&) = delete;
    MarkingWalk& operator=(const MarkingWalk&) = delete;

    bool run(Quelcom* start) {
        Step s = metAgainInPlainPart(start) ? Step::Yes : enter(start);
        if (s != Step::Entered) return s == Step::Yes;
        // Held in locals: the walk's stores would make the compiler read them anew each time.
        Stacks& st = *stacks_;
        std::vector<Quelcom*>* left = record_ ? &record_->left_->nodes : nullptr;
        while (!st.frames.empty()) {
            Frame& f = st.frames.back();
            if (f.next < f.end) {
                Quelcom* user = st.users[f.next++];
                const Quelcom* parent = f.node;
                s = metAgainInPlainPart(user) ? Step::Yes : enter(user);
                if (s == Step::No) return false;  // nodes on the path stay marked and stacked
                if (s == Step::Yes) checkStillUser(parent, user);
                continue;
            }
            Quelcom* node = f.node;
            UpdateFlow* flow = f.flow;
            st.users.resize(f.begin);
            st.frames.pop_back();
            node->flags_.marking = false;
            if (flow) flow->popFromUpdateFlowStack();
            if (left) left->push_back(node);
            if (!st.frames.empty()) checkStillUser(st.frames.back().node, node);
        }
        return true;
    }

private:
    enum class Step { Entered, Yes, No };
    // How many spilled users of a user the look-ahead asks for: it stays cheap around nodes of
    // many users.
    static constexpr uint32_t kLookAhead = 8;

    static void prefetchOperationLines(const Quelcom* node) noexcept {
        if (const Operation* op = node->operation()) {
            prefetchLine(op);
            prefetchLine(reinterpret_cast<const char*>(op) + 64);
        }
    }
    struct Frame {
        Quelcom* node;
        UpdateFlow* flow;  // the edit flow when the node was entered after an edit
        size_t begin, end, next;
    };

    // A node without document takes the document of the first member of the bundle that has one.
    DocumentHooks* bundleDocument() {
        if (found_) return found_;
        for (; scanned_ < bundle_.size(); ++scanned_)
            if (DocumentHooks* d = bundle_[scanned_]->document_) return found_ = d;
        return nullptr;
    }

    // While the part is plain, a node met again is one this pass entered with a flow and left
    // without loops, which case C leaves alone: its other fields need not be read. Asked before
    // entering, the commonest meeting costs no call.
    bool metAgainInPlainPart(const Quelcom* node) const noexcept {
        return record_ && record_->plain_ && node->updateId_ == id_ && !node->flags_.marking;
    }

    // Called for a node not met again in a plain part (metAgainInPlainPart, asked first).
    Step enter(Quelcom* node) {
        // The document and the users, read next, lie in the node's second cache line.
        __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
        if (!node->document_) node->document_ = bundleDocument();
        DocumentHooks* doc = node->document_;
        if (doc != flowDocument_ || !flowOfDocument_) {
            flowDocument_ = doc;
            flowOfDocument_ = doc ? &doc->updateFlow() : nullptr;
        }
        UpdateFlow* flow = flowOfDocument_ && flowOfDocument_->updateAfterEdit() ? flowOfDocument_ : nullptr;

        if (node->updateId_ != id_) {
            // The users that their operations confirm (reciproqueBuiltOnMe), in set order. Users
            // lie anywhere in memory, and a walk down a path would wait for each user's lines,
            // then its operation's. So each entry asks for what the entries one and two levels
            // down read first, for it to have come by their turn: the users' operations (their
            // lines were asked for two entries ago), then the users' users' operations (their
            // lines were asked for one entry ago) and the lines of their own users.
            const UserSet& users = node->builtOnMe_;
            users.forEach([](Quelcom* u, uint32_t) {
                prefetchOperationLines(u);
                const UserSet& next = u->builtOnMe_;
                if (!next.heldInline()) {
                    // Spilled users are one step further: their lines first.
                    next.forEachOfFirst(kLookAhead, [](Quelcom* w, uint32_t) { prefetchNodeLines(w); });
                    return;
                }
                next.forEach([](Quelcom* w, uint32_t) {
                    prefetchOperationLines(w);
                    w->builtOnMe_.prefetchMemberNodes();
                });
            });
            std::vector<Quelcom*>& confirmedUsers = stacks_->users;
            const size_t begin = confirmedUsers.size();
            bool confirmed = true;
            users.forEach([&](Quelcom* u, uint32_t) {
                Operation* op = u->operation();
                if (op && op->occurrencesOf(node) > 0)
                    confirmedUsers.push_back(u);
                else
                    confirmed = false;
            });
            const size_t end = confirmedUsers.size();
            for (size_t i = begin; i < end; ++i) bundle_.insert(confirmedUsers[i]);
            node->flags_.marking = true;
            node->flags_.changed = false;
            node->updateId_ = id_;
            node->flags_.updated = false;
            Operation* op = node->operation();
            if (flow) {
                node->layoutHint_ = 0;
                node->precedence_ = 0;
                node->flags_.invalidLoop = false;
                node->clearLoops();
                if (op && op->asFork()) op->asFork()->invalidateLoopContent();
                flow->pushIntoUpdateFlowStack(node);
            }
            if (record_ && (!flow || !confirmed || (op && op->isInvisibleId()))) record_->plain_ = false;
            stacks_->frames.push_back(Frame{node, flow, begin, end, begin});
            return Step::Entered;
        }
        if (record_) record_->plain_ = record_->plain_ && !node->flags_.marking && !node->hasLoops();
        if (node->flags_.marking) {
            // The walk came round to a node of its own path: a closed loop.
            if (!flow) return Step::Yes;
            return flow->addToClosedLoops(node) ? Step::Yes : Step::No;
        }
        // Only the loops of the part met can extend back along the path.
        if (flow && node->hasLoops()) joinMarkedPart(node, *flow);
        return Step::Yes;
    }

    // The walk reaches a part marked earlier in this pass: the loops of that part may extend back
    // along the current path.
    static void joinMarkedPart(Quelcom* node, UpdateFlow& flow) {
        const std::vector<Quelcom*>& q = flow.updateFlowStack();
        if (q.empty()) return;
        const Quelcom* last = q.back();
        std::vector<Quelcom*> r;
        for (const Ref<Quelcom>& f : node->loops())
            if (!last->isInLoop(f.get())) r.push_back(f.get());
        for (ptrdiff_t n = static_cast<ptrdiff_t>(q.size()) - 2; n >= 0 && !r.empty(); --n) {
            std::vector<Quelcom*> a;
            for (const Ref<Quelcom>& f : q[n]->loops())
                if (std::find(r.begin(), r.end(), f.get()) != r.end()) a.push_back(f.get());
            if (a.empty()) continue;
            std::vector<Quelcom*> d(q.begin() + n + 1, q.end());
            for (size_t i = static_cast<size_t>(n); i < q.size(); ++i)
                if (Operation* op = q[i]->operation(); op && op->asFork()) a.assign(1, q[i]);
            if (Operation* op = a.front()->operation(); op && op->asFork()) {
                const NodeSet& content = op->asFork()->loopContent();
                d.insert(d.end(), content.begin(), content.end());
            }
            for (Quelcom* x : d) x->addToLoops(a);
            for (Quelcom* f : a)
                if (Operation* op = f->operation(); op && op->asFork()) op->asFork()->addToLoopContent(d);
            std::erase_if(r, [&](Quelcom* f) { return std::find(a.begin(), a.end(), f) != a.end(); });
        }
    }

    void checkStillUser(const Quelcom* node, const Quelcom* user) const {
        // Users can only have gone if some set changed during the walk.
        if (UserSet::changeCount() == userChanges_) return;
        if (!node->builtOnMe_.contains(user))
            vx::log(user->description() + " has disappeared from " + node->description() +
                " builtOnMe during marksAsUpdate");
    }

    // A walk reuses its thread's stacks (an edit pass starts one walk per changed node, a load
    // one per node read), or has its own when one is already running on the thread.
    struct Stacks {
        std::vector<Frame> frames;
        std::vector<Quelcom*> users;  // the confirmed users of every frame, one range each
    };

    uint32_t id_;
    NodeSet& bundle_;
    EditMarking* record_;
    ThreadScratch<Stacks> stacks_;
    const uint64_t userChanges_ = UserSet::changeCount();
    DocumentHooks* flowDocument_ = nullptr;  // the document whose flow was looked at last
    UpdateFlow* flowOfDocument_ = nullptr;
    DocumentHooks* found_ = nullptr;
    size_t scanned_ = 0;
};

bool Quelcom::marksAsUpdate(uint32_t id, NodeSet& bundle) { return MarkingWalk(id, bundle).run(this); }

bool EditMarking::mark(Quelcom* start, uint32_t id, NodeSet& bundle) {
    if (!marked_) {
        marked_ = true;
        id_ = id;
        userChanges_ = UserSet::changeCount();
    }
    // The sweep stands for the walk over the bundle only when the bundle is what was marked.
    if (id != id_ || !bundle.contains(start)) plain_ = false;
    return MarkingWalk(id, bundle, this).run(start);
}

class BoundedMarkingWalk {
public:
    BoundedMarkingWalk(Quelcom* stop, NodeSet& bundle, bool trace)
        : stop_(stop), id_(stop ? stop->updateId_ : 0), bundle_(bundle), trace_(trace) {}

    bool run(Quelcom* start) {
        if (!enter(start)) return true;
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            if (f.next < f.end) {
                enter(users_[f.next++]);
                continue;
            }
            Quelcom* node = f.node;
            users_.resize(f.begin);
            frames_.pop_back();
            node->flags_.marking = false;
            finished_.insert(node);
        }
        return true;
    }

private:
    struct Frame {
        Quelcom* node;
        size_t begin, end, next;
    };

    // Answers whether the node was entered (false: already on the path, or done in this walk).
    bool enter(Quelcom* node) {
        if (node->updateId_ == id_ && node->flags_.marking) return false;
        // A node finished in this walk would be walked again to the same end; traces show each visit.
        if (!trace_ && finished_.contains(node)) return false;
        const size_t begin = users_.size();
        node->builtOnMe_.forEach([&](Quelcom* u, uint32_t) {
            if (u == stop_) return;
            Operation* op = u->operation();
            if (op && op->occurrencesOf(node) > 0) users_.push_back(u);
        });
        node->flags_.marking = true;
        node->updateId_ = id_;
        node->flags_.updated = false;
        if (trace_) vx::log(bundle_.contains(node) ? "Alert already visited " + node->description() : node->description());
        bundle_.insert(node);
        frames_.push_back(Frame{node, begin, users_.size(), begin});
        return true;
    }

    Quelcom* stop_;
    uint32_t id_;
    NodeSet& bundle_;
    bool trace_;
    std::vector<Frame> frames_;
    std::vector<Quelcom*> users_;
    NodeSet finished_;
};

bool Quelcom::markFlowingDownUntil(Quelcom* stop, NodeSet& bundle, bool trace) {
    return BoundedMarkingWalk(stop, bundle, trace).run(this);
}

}  // namespace vx
