// The marking and precedence of an edit pass (EditMarking) against the node's own marking and
// precedence walk over the bundle: the same graph is built twice, one copy goes through each, and
// everything the two leave behind must be the same. The sweep must be taken where the part is
// plain and left where it is not.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <unordered_map>

#include "CoreStandIns.h"
#include "core/EditMarking.h"
#include "platform/Log.h"

using namespace coretest;

namespace {

// An operation that gives its extra outputs the precedence after its own node's.
struct Giver : ProbeOp {
    uint32_t givePrecedenceTo(Quelcom*) override { return representant()->cachePrecedence() + 1; }
};

// A scope that notes the precedence of every node whenever it computes its own: what the walk
// has settled when it reaches an interface node.
struct NotingScope : TestScope {
    void cacheBullePrecedence() override {
        TestScope::cacheBullePrecedence();
        std::vector<uint32_t> seen;
        for (const Quelcom* n : *nodes) seen.push_back(n->precedence());
        noted.push_back(std::move(seen));
    }
    const std::vector<Quelcom*>* nodes = nullptr;
    std::vector<std::vector<uint32_t>> noted;
};

// One copy of a graph in its own document; nodes are named by their index.
struct Copy {
    Copy() { scope->nodes = &nodes; }
    Ref<NotingScope> scope = make<NotingScope>();  // outlives the nodes that name it
    TestDocument doc;
    std::vector<Quelcom*> nodes;
    std::vector<size_t> pool;  // bundle members besides the changed nodes

    Quelcom* keep(Ref<Quelcom> n) {
        n->setName("N" + std::to_string(nodes.size()));
        nodes.push_back(doc.adopt(std::move(n)));
        return nodes.back();
    }
    size_t constant() {
        keep(make<Quelcom>());
        return nodes.size() - 1;
    }
    size_t probe(const std::vector<size_t>& operands) {
        ProbeOp* op = nullptr;
        keep(makeComputed<ProbeOp>("", &op));
        for (size_t i = 0; i < operands.size(); ++i) connect(nodes.size() - 1, operands[i], "K" + std::to_string(i));
        return nodes.size() - 1;
    }
    size_t fork(std::optional<size_t> origin) {
        TestFork* op = nullptr;
        keep(makeComputed<TestFork>("", &op));
        if (origin) op->connect(nodes[*origin], "Origin");
        return nodes.size() - 1;
    }
    // An operand interface node of the scope, standing for `inner`.
    size_t interface(size_t inner) {
        TestInvisibleId* op = nullptr;
        Quelcom* n = keep(makeComputed<TestInvisibleId>("", &op));
        n->setBubble(scope.get());
        op->connect(nodes[inner], "Invisible");
        return nodes.size() - 1;
    }
    // A node without operands whose precedence its special link's operation gives.
    size_t extraOutput(size_t giverOperand) {
        auto op = make<Giver>();
        keep(op->initWithRepresentant(nullptr));
        connect(nodes.size() - 1, giverOperand, "K0");
        const size_t extra = probe({});
        nodes[extra]->setSpecialLink(nodes[extra - 1]);
        return extra;
    }
    // A new key of user's operation declaring operand.
    void connect(size_t user, size_t operand, const std::string& key) {
        Operation* op = nodes[user]->operation();
        if (!op->coupleForKey(key)) op->addOperandWithKey(key);
        op->connect(nodes[operand], key);
    }
};

struct NodeState {
    uint32_t precedence, layoutHint, updateId;
    bool invalidLoop, marking, forced;
    std::vector<int> loops, loopContent, external;
    std::vector<std::pair<int, uint32_t>> users;
    bool operator==(const NodeState&) const = default;
};

struct Outcome {
    bool sound = false;
    std::vector<std::vector<uint32_t>> noted;  // by the scope, at each of its computations
    std::vector<int> bundle;
    std::vector<NodeState> nodes;
    std::vector<std::string> log;
    bool operator==(const Outcome&) const = default;
};

std::vector<int> indices(const Copy& c, const auto& range) {
    std::unordered_map<const Quelcom*, int> at;
    for (size_t i = 0; i < c.nodes.size(); ++i) at[c.nodes[i]] = int(i);
    std::vector<int> out;
    for (const auto& n : range) {
        const Quelcom* q = &*n;
        out.push_back(at.count(q) ? at[q] : -1);
    }
    return out;
}

Outcome outcomeOf(const Copy& c, bool sound, const NodeSet& bundle, const LogCapture& capture) {
    Outcome o;
    o.sound = sound;
    o.noted = std::exchange(c.scope->noted, {});
    o.bundle = indices(c, bundle.members());
    for (Quelcom* n : c.nodes) {
        NodeState s{n->precedence(), n->layoutHint(), n->updateId(), n->closesInvalidLoop(), n->marking(),
                    n->forcedUpdate(), {}, {}, {}, {}};
        for (const auto& f : n->loops()) s.loops.push_back(indices(c, std::vector<Quelcom*>{f.get()})[0]);
        if (ForkLoops* f = n->operation() ? n->operation()->asFork() : nullptr) {
            s.loopContent = indices(c, f->loopContent().members());
            s.external = indices(c, static_cast<const ForkLoops*>(f)->externalOperands().members());
        }
        n->builtOnMeAsCountedSet().forEach([&](Quelcom* u, uint32_t k) {
            s.users.emplace_back(indices(c, std::vector<Quelcom*>{u})[0], k);
        });
        o.nodes.push_back(std::move(s));
    }
    // Descriptions carry each node's address.
    static const std::regex address("0x[0-9a-fA-F]+");
    for (const std::string& line : capture.lines()) o.log.push_back(std::regex_replace(line, address, "0x"));
    return o;
}

// The engine's edit marking, through the node's own walks or through EditMarking.
Outcome editPass(Copy& c, const std::vector<size_t>& changed, uint32_t id, bool viaEditMarking, bool* swept = nullptr) {
    LogCapture capture;
    c.doc.flow.setUpdateAfterEdit(true);
    c.doc.flow.closedLoops().clear();
    NodeSet bundle{NodeSet::Stamped{}};
    for (size_t i : changed) bundle.insert(c.nodes[i]);
    for (size_t i : c.pool) bundle.insert(c.nodes[i]);
    bool sound = true;
    EditMarking marking;
    for (size_t i : changed) {
        Quelcom* n = c.nodes[i];
        n->setForcedUpdate();
        if (!(viaEditMarking ? marking.mark(n, id, bundle) : n->marksAsUpdate(id, bundle))) sound = false;
    }
    c.doc.flow.emptyFlowStack();
    if (!sound) EditMarking::forgetLoops(bundle);  // as the engine's marking does
    if (sound) {
        if (viaEditMarking) {
            sound = marking.precede(bundle);
        } else {
            for (size_t i = 0; i < bundle.size(); ++i) {
                bundle[i]->cachePrecedence();
                if (bundle[i]->closesInvalidLoop()) sound = false;
            }
        }
    }
    if (swept) *swept = marking.swept();
    c.doc.flow.setUpdateAfterEdit(false);
    return outcomeOf(c, sound, bundle, capture);
}

std::vector<size_t> everyNode(const Copy& c) {
    std::vector<size_t> all(c.nodes.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

// Builds the graph twice, runs each pass on both copies, and answers whether each pass swept.
std::vector<bool> compare(const std::function<void(Copy&)>& build, const std::vector<std::vector<size_t>>& passes) {
    Copy walked, swept;
    build(walked);
    build(swept);
    std::vector<bool> sweeps;
    uint32_t id = 10;
    for (const auto& changed : passes) {
        id += 2;
        bool didSweep = false;
        const Outcome expected = editPass(walked, changed, id, false);
        const Outcome got = editPass(swept, changed, id, true, &didSweep);
        EXPECT_EQ(got.sound, expected.sound);
        EXPECT_EQ(got.bundle, expected.bundle);
        EXPECT_EQ(got.log, expected.log);
        EXPECT_EQ(got.noted, expected.noted);
        for (size_t i = 0; i < expected.nodes.size(); ++i) {
            const NodeState &e = expected.nodes[i], &g = got.nodes[i];
            EXPECT_EQ(g.precedence, e.precedence) << "node " << i;
            EXPECT_EQ(g.layoutHint, e.layoutHint) << "node " << i;
            EXPECT_TRUE(g == e) << "node " << i;
        }
        sweeps.push_back(didSweep);
    }
    return sweeps;
}

}  // namespace

TEST(EditMarking, EachCaseEndsAsTheWalkDoesAndSweepsOnlyPlainParts) {
    struct Case {
        const char* name;
        std::function<void(Copy&)> build;
        std::vector<size_t> changed;
        std::optional<bool> sweeps;  // none: either way
        bool settleFirst = true;     // a pass over every node first, through the walk on both
    };
    const Case cases[] = {
        {"diamond and chain",
         [](Copy& c) {
             const size_t s = c.constant(), a = c.probe({s}), b = c.probe({a, s}), d = c.probe({a, b});
             c.probe({d, d, a});
         },
         {1},
         true},
        {"changed constant, fork without loop",
         [](Copy& c) {
             const size_t s = c.constant(), f = c.fork(s);
             c.probe({f, s});
         },
         {0},
         true},
        {"an operand never computed",
         [](Copy& c) {
             const size_t s = c.constant(), lone = c.constant();
             c.probe({s, lone});
         },
         {0},
         false,
         false},
        {"a user its operation does not confirm",
         [](Copy& c) {
             const size_t s = c.constant(), a = c.probe({s}), b = c.probe({a});
             c.nodes[b]->isOperandOf(c.nodes[a]);  // b counts a as a user that does not declare it
         },
         {0},
         false},
        {"an operand that does not list its user",
         [](Copy& c) {
             const size_t s = c.constant(), a = c.probe({s}), b = c.probe({s});
             c.connect(b, a, "Late");
             c.nodes[a]->isNoLongerOperandOf(c.nodes[b]);
         },
         {0},
         std::nullopt},
        {"an interface operand",
         [](Copy& c) {
             const size_t s = c.constant(), a = c.probe({s}), i = c.interface(a);
             c.probe({i, a});
         },
         {0},
         false},
        {"an interface operand outside the marked part, met after a node swept",
         [](Copy& c) {
             const size_t s = c.constant(), i = c.interface(c.constant());
             c.probe({s, i});
             c.probe({s});  // swept before the interface node is met, walked after
         },
         {0},
         false},
        {"a changed extra output with a special link",
         [](Copy& c) {
             const size_t s = c.constant(), a = c.probe({s}), x = c.extraOutput(a);
             c.probe({x, a});
         },
         {0, 3},
         false},
        {"a loop through one fork",
         [](Copy& c) {
             const size_t s = c.constant(), f = c.fork(s), a = c.probe({f}), b = c.probe({a, s});
             c.connect(f, b, "Alimentation");
         },
         {0},
         false},
        {"a loop without fork",
         [](Copy& c) {
             const size_t s = c.constant(), a = c.probe({s}), b = c.probe({a});
             c.connect(a, b, "Back");
         },
         {0},
         false},
        {"a pool member the marking does not reach",
         [](Copy& c) {
             const size_t s = c.constant(), other = c.constant();
             c.probe({s});
             c.pool.push_back(c.probe({other}));
         },
         {0},
         false},
        {"users that change while the marking resets a fork",
         [](Copy& c) {
             const size_t s = c.constant(), b = c.probe({s});
             auto op = make<Dropper>();
             c.keep(op->initWithRepresentant(nullptr));
             op->connect(c.nodes[b], "Origin");
             op->victim = c.nodes[b];
             op->source = c.nodes[s];
         },
         {0},
         false,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::vector<size_t>> passes;
        if (k.settleFirst) {
            Copy probe;
            k.build(probe);
            passes.push_back(everyNode(probe));
        }
        passes.push_back(k.changed);
        const std::vector<bool> sweeps = compare(k.build, passes);
        if (k.sweeps) {
            EXPECT_EQ(sweeps.back(), *k.sweeps);
        }
    }
}

TEST(EditMarking, RandomGraphsEndAsTheWalkDoes) {
    // Random graphs with every feature the sweep must leave to the walk, mixed at random rates.
    int swept = 0, walked = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto build = [seed](Copy& c) {
            std::mt19937 rng(seed);
            auto pick = [&](size_t below) { return size_t(rng() % below); };
            const bool rare = seed % 3 == 0;  // a third of the graphs have the rare features
            for (int i = 0; i < 3; ++i) c.constant();
            const size_t n = 8 + pick(40);
            std::vector<size_t> forks;
            for (size_t i = 0; i < n; ++i) {
                const size_t kind = pick(rare ? 12 : 40);
                const size_t before = c.nodes.size();
                if (kind == 0)
                    forks.push_back(c.fork(pick(before)));
                else if (kind == 1 && rare)
                    c.interface(pick(before));
                else if (kind == 2 && rare)
                    c.extraOutput(pick(before));
                else {
                    std::vector<size_t> ops(pick(4));
                    for (size_t& o : ops) o = pick(before);
                    c.probe(ops);
                }
            }
            const size_t count = c.nodes.size();
            auto probeAt = [&](size_t i) {
                Operation* op = c.nodes[i]->operation();
                return op && !op->asFork() && !op->isInvisibleId() && !c.nodes[i]->specialLink();
            };
            // Loops through forks, back edges without fork, links out of step, pool members.
            // A loop through a fork, a back edge without fork, or both: a marking that records the
            // first and then refuses the second leaves no loop behind (a later walk would go
            // round it without end; seeds 438 and 570 did before).
            const size_t loop = pick(rare ? 3 : 2);
            if (loop != 1 && !forks.empty() && forks.front() + 1 < count)
                c.connect(forks.front(), forks.front() + 1 + pick(count - forks.front() - 1), "Alimentation");
            if (loop != 0 && rare) {
                const size_t a = 3 + pick(count - 3), b = 3 + pick(count - 3);
                if (probeAt(a)) c.connect(a, std::max(a, b), "Back");
            }
            if (rare && pick(3) == 0) c.nodes[pick(count)]->isOperandOf(c.nodes[pick(count)]);
            if (rare && pick(3) == 0) {
                const size_t a = pick(count), b = 3 + pick(count - 3);
                if (probeAt(b) && a < b) {
                    c.connect(b, a, "Late");
                    c.nodes[a]->isNoLongerOperandOf(c.nodes[b]);
                }
            }
            if (pick(4) == 0) c.pool.push_back(pick(count));
        };
        Copy shape;
        build(shape);
        std::mt19937 rng(seed * 7919u);
        std::vector<std::vector<size_t>> passes;
        if (seed % 2 == 0) passes.push_back(everyNode(shape));  // every node settled once
        for (int p = 0; p < 4; ++p) {
            std::vector<size_t> changed(1 + rng() % 3);
            for (size_t& i : changed) i = rng() % shape.nodes.size();
            passes.push_back(changed);
        }
        for (bool s : compare(build, passes)) (s ? swept : walked)++;
        if (HasFailure()) break;
    }
    // Both ways were taken often enough for the comparison to mean something.
    EXPECT_GT(swept, 100);
    EXPECT_GT(walked, 100);
}
