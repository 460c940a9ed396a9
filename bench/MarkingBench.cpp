// Marking plus precedence after an edit, against a plain breadth-first walk of the same graph.
// The counter "ratio" is (marking + precedence time) / (time of a breadth-first walk over the same
// nodes and user sets, with a hash set of visited nodes), both measured in the same iterations;
// "ratio_flat" compares with a walk over a flat index adjacency list, the cheapest walk there is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/DocumentHooks.h"
#include "core/Operation.h"
#include "core/Quelcom.h"

namespace {

using namespace vx;
using Clock = std::chrono::steady_clock;

class BenchDocument : public DocumentHooks {
public:
    void addQuelcom(Quelcom*) override {}
    void removeQuelcom(Quelcom*) override {}
    void removeUserQuelcom(Quelcom*) override {}
    void moveQuelcom(Quelcom*, Quelcom*) override {}
    Quelcom* rootContainer() const override { return nullptr; }
    Quelcom* rootScope() const override { return nullptr; }
    UpdateFlow& updateFlow() override { return flow; }
    UpdateFlow flow;
};

// Operation with two operands, enough for one lattice node. The keys "Left" and "Up" are the names
// Lattice passes to connect, so both places have to change together.
class Step : public Operation {
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Left", "Up"});
        return rep;
    }
};

// A side x side lattice: node (i, j) uses (i - 1, j) and (i, j - 1). `adjacency` lists the users
// by index, for the baseline.
struct Lattice {
    // Declared before the nodes so that it is destroyed after them; each node is given its address
    // in the constructor.
    BenchDocument doc;
    std::vector<Ref<Quelcom>> nodes;
    std::vector<std::vector<uint32_t>> adjacency;

    // Builds row by row, so node (i, j) has index i * width + j and the nodes it uses already
    // exist when it connects. With width 316, node (1, 2) has index 318 and uses 317 as "Left" and
    // 2 as "Up". Each connection is mirrored in adjacency from the used node to its user, which
    // keeps both walks on the same graph.
    Lattice(int width, int height) {
        nodes.reserve(size_t(width) * size_t(height));
        adjacency.resize(size_t(width) * size_t(height));
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j) {
                Ref<Quelcom> n = Operation::makeNode<Step>();
                n->setDocument(&doc);
                const size_t k = nodes.size();
                if (j > 0) {
                    n->operation()->connect(nodes[k - 1].get(), "Left");
                    adjacency[k - 1].push_back(uint32_t(k));
                }
                if (i > 0) {
                    n->operation()->connect(nodes[k - size_t(width)].get(), "Up");
                    adjacency[k - size_t(width)].push_back(uint32_t(k));
                }
                nodes.push_back(n);
            }
    }
    ~Lattice() {
        // Goes from last to first: users have higher indices than the nodes they use, so each node
        // is deleted after its users.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) (*it)->deleteQuelcomNoUpdate();
    }
};

// Returns how many nodes are reached from start, start included. The queue is never popped: head
// moves through it while new users are appended, so its final size is the count. Both containers
// come from the caller, which lets their memory be reused between iterations.
size_t breadthFirstOverNodes(Quelcom* start, std::unordered_set<const Quelcom*>& seen, std::vector<Quelcom*>& queue) {
    seen.clear();
    queue.clear();
    queue.push_back(start);
    seen.insert(start);
    for (size_t head = 0; head < queue.size(); ++head)
        queue[head]->builtOnMeAsCountedSet().forEach([&](Quelcom* u, uint32_t) {
            if (seen.insert(u).second) queue.push_back(u);
        });
    return queue.size();
}

// Same walk over indices, from index 0, the node that runLattice edits. The caller must size seen
// to the node count, since it is indexed without growing. Clearing it is part of the measured
// time.
size_t breadthFirst(const Lattice& l, std::vector<uint8_t>& seen, std::vector<uint32_t>& queue) {
    std::fill(seen.begin(), seen.end(), 0);
    queue.clear();
    queue.push_back(0);
    seen[0] = 1;
    for (size_t head = 0; head < queue.size(); ++head)
        for (uint32_t u : l.adjacency[queue[head]])
            if (!seen[u]) {
                seen[u] = 1;
                queue.push_back(u);
            }
    return queue.size();
}

// Times three passes over one lattice in each iteration: marking with precedence (t0 to t1), the
// walk over nodes (t1 to t2) and the flat walk (t2 to t3). Buffers are reserved before the loop so
// that growing the vectors does not count against the walks.
void runLattice(benchmark::State& state, int width, int height) {
    Lattice lattice(width, height);
    std::vector<uint8_t> seen(lattice.nodes.size());
    std::vector<uint32_t> queue;
    queue.reserve(lattice.nodes.size());
    std::unordered_set<const Quelcom*> seenNodes;
    seenNodes.reserve(lattice.nodes.size() * 2);
    std::vector<Quelcom*> nodeQueue;
    nodeQueue.reserve(lattice.nodes.size());
    NodeSet bundle;
    uint32_t id = 0;
    double marking = 0, baseline = 0, flat = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Gives each marking an id different from the one before.
        id += 2;
        lattice.doc.flow.setUpdateAfterEdit(true);
        bundle.clear();
        Quelcom* edited = lattice.nodes.front().get();
        bundle.insert(edited);
        // The bundle goes in holding only the edited node and comes out with the marked ones; its
        // size is compared with the walks below.
        const bool ok = edited->marksAsUpdate(id, bundle);
        lattice.doc.flow.emptyFlowStack();
        uint32_t top = 0;
        // Asking every marked node for its precedence is the second half of the measured work; the
        // maximum also serves as a check.
        for (Quelcom* n : bundle) top = std::max(top, n->cachePrecedence());
        const auto t1 = Clock::now();
        const size_t reached = breadthFirstOverNodes(edited, seenNodes, nodeQueue);
        const auto t2 = Clock::now();
        const size_t reachedFlat = breadthFirst(lattice, seen, queue);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(top);
        // All three passes must reach the same number of nodes. The longest path has width +
        // height - 1 nodes, and the highest precedence is expected to be one more: 316 + 317 = 633
        // for a path of 632 nodes.
        if (bundle.size() != reached || reached != reachedFlat || top != uint32_t(width + height))
            state.SkipWithError("wrong walk");
        marking += std::chrono::duration<double>(t1 - t0).count();
        baseline += std::chrono::duration<double>(t2 - t1).count();
        flat += std::chrono::duration<double>(t3 - t2).count();
        // Only marking and precedence count as the benchmark's time; the two walks show up in the
        // counters alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["nodes"] = double(lattice.nodes.size());
    // A ratio of total times over all iterations, not a mean of ratios; 0 when no baseline time
    // was measured.
    state.counters["ratio"] = baseline > 0 ? marking / baseline : 0;
    state.counters["ratio_flat"] = flat > 0 ? marking / flat : 0;
    state.counters["baseline_ms"] = benchmark::Counter(baseline * 1e3 / double(state.iterations()));
}

// 316 * 317 gives 100,172 nodes, close to the 100,000 of the chain, so the two shapes can be
// compared.
void BM_MarkAndPrecedeLattice(benchmark::State& state) { runLattice(state, 316, 317); }
BENCHMARK(BM_MarkAndPrecedeLattice)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same on a single chain: the depth the walks handle without recursion.
void BM_MarkAndPrecedeChain(benchmark::State& state) { runLattice(state, 100000, 1); }
// With height 1 no "Up" operand is connected and each node but the last has one user; the expected
// highest precedence is 100,001.
BENCHMARK(BM_MarkAndPrecedeChain)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
