// Update passes of the document engine over graphs of Linear nodes, timed from the request to the
// release of updateLock, against a plain loop doing the same arithmetic over the same nodes in
// topological order in the same run.
//
// Counters: ns_per_node = pass time / evaluated nodes; baseline_ns_per_node = the plain loop's
// time per node; ratio = ns_per_node / baseline_ns_per_node. RoundTrip/empty reports the time of a
// request served by an empty pass against a two-thread condition-variable ping-pong;
// RoundTrip/among_timers the same with the 30,000 clock observers of 10,000 timer nodes.
//
// The passes run at 1,000 and 100,000 nodes. With VX_BENCH_1M=1 in the environment they also
// run at 1,000,000 nodes (a graph of a few GB: one such run on the machine at a time), after the
// 100,000 of the same pass, and report growth = ns_per_node / ns_per_node of that pass at 100,000
// nodes in the same run (for instance --benchmark_filter='Pass/dag/(100000|1000000)/').
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/EngineRegistration.h"
#include "platform/Class.h"
#include "platform/NotificationCenter.h"
#include "values/Linear.h"
#include "values/Parameter.h"

namespace vx {

// Linear's arithmetic for its default flavour (times the factor, plus the modifier) with the
// operands resolved once at definition and no aliasing: what the engine costs with a lean
// operation.
class LeanLinear : public Operation {
    VX_OBJECT(LeanLinear)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Reference parameter", "Linear factor", "Affine modifier"});
        return rep;
    }
    const Class& expectedResult() const override { return Parameter::staticClass(); }
    bool indirection() const override { return false; }
    void updateDefinition() override {
        auto parameter = [this](const char* key) {
            Quelcom* q = operandForKey(key);
            return q && q->isKindOf<Parameter>() ? static_cast<Parameter*>(q) : nullptr;
        };
        ref_ = parameter("Reference parameter");
        factor_ = parameter("Linear factor");
        modifier_ = parameter("Affine modifier");
        setStatus(ref_ && factor_ && modifier_ ? 0 : 1);
    }
    uint32_t performOperation() override {
        if (status() != 0) return result::kIrregular;
        const float x = std::fmaf(ref_->value(), factor_->value(), 0.0f);
        static_cast<Parameter*>(representant())->setValue(std::fmaf(x, 1.0f, modifier_->value()));
        return result::kChanged;
    }

private:
    Parameter* ref_ = nullptr;
    Parameter* factor_ = nullptr;
    Parameter* modifier_ = nullptr;
};

VX_DEFINE_CLASS(LeanLinear, Operation, 0)

}  // namespace vx

namespace {

using namespace vx;
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(120);

void registerAll() {
    static const bool done = [] {
        registerEngineClasses();
        LeanLinear::staticClass();
        SharedParameters::setPlayerMode(true);
        return true;
    }();
    (void)done;
}

enum class Shape { Chain, FanOut, Lattice, Dag };
enum class Op { Linear, Lean };

// A document of n Linear nodes fed by one constant source, with the same graph as index arrays
// for the plain loop. Slot 0 of `values` is the source, 1 to 3 the constants, then the nodes.
struct Graph {
    Ref<VXDocument> doc;
    Parameter* source = nullptr;
    std::vector<Quelcom*> nodes;
    std::vector<Quelcom*> sourceUsers;
    std::vector<int32_t> ref, factor, modifier;
    std::vector<float> values;

    static constexpr int32_t kSource = 0, kOne = 1, kHalf = 2, kQuarter = 3, kFirstNode = 4;

    Parameter* constant(float v) {
        Ref<Parameter> p = Parameter::withValue(v);
        p->setDocument(doc.get());
        return p.get();
    }

    Graph(Shape shape, int n, Op kind) : doc(make<VXDocument>()) {
        source = constant(1.0f);
        Parameter* constants[] = {source, constant(1.0f), constant(0.5f), constant(0.25f)};
        values = {1.0f, 1.0f, 0.5f, 0.25f};
        auto nodeAt = [&](int32_t slot) -> Quelcom* { return slot < kFirstNode ? constants[slot] : nodes[slot - kFirstNode]; };
        auto add = [&](int32_t r, int32_t f, int32_t m) {
            Ref<Quelcom> node = kind == Op::Linear ? Operation::makeNode<Linear>() : Operation::makeNode<LeanLinear>();
            Operation* op = node->operation();
            op->connect(nodeAt(r), "Reference parameter");
            op->connect(nodeAt(f), "Linear factor");
            op->connect(nodeAt(m), "Affine modifier");
            node->setDocument(doc.get());
            nodes.push_back(node.get());
            ref.push_back(r);
            factor.push_back(f);
            modifier.push_back(m);
            values.push_back(0.0f);
        };
        std::mt19937 random(42);
        const int width = std::max(1, int(std::lround(std::sqrt(double(n)))));
        for (int i = 0; i < n; ++i) {
            const int32_t self = kFirstNode + i;
            switch (shape) {
                case Shape::Chain: add(i == 0 ? kSource : self - 1, kOne, kHalf); break;
                case Shape::FanOut: add(kSource, kOne, kHalf); break;
                case Shape::Lattice: {
                    // Each node reads two nodes of the row above: a lattice of diamonds.
                    const int row = i / width, column = i % width;
                    if (row == 0)
                        add(kSource, kQuarter, kHalf);
                    else
                        add(self - width, kQuarter, kFirstNode + (row - 1) * width + (column + 1) % width);
                    break;
                }
                case Shape::Dag: {
                    // In-degree 3: two earlier nodes at random and a constant factor.
                    auto earlier = [&] { return i == 0 ? kSource : kFirstNode + int32_t(random() % uint32_t(i)); };
                    const int32_t a = earlier(), b = earlier();
                    add(a, kQuarter, b);
                    break;
                }
            }
        }
        sourceUsers = source->builtOnMe();
        std::vector<Quelcom*> all = doc->allQuelcoms();
        doc->needsUpdateDueToChangedItems(all, true);
        doc->engine().waitUntilIdle(kPatience);
    }

    // The plain loop: the same two fused steps per node as Linear (times the factor, plus the
    // modifier), in topological order.
    void baselinePass(float v) {
        float* vals = values.data();
        vals[kSource] = v;
        const size_t n = ref.size();
        for (size_t i = 0; i < n; ++i) {
            float x = std::fmaf(vals[ref[i]], vals[factor[i]], 0.0f);
            vals[kFirstNode + i] = std::fmaf(x, 1.0f, vals[modifier[i]]);
        }
        benchmark::DoNotOptimize(vals);
        benchmark::ClobberMemory();
    }

    double baselineNsPerNode() {
        double best = 1e30;
        for (int round = 0; round < 5; ++round) {
            const auto t0 = Clock::now();
            constexpr int kRepeats = 8;
            for (int r = 0; r < kRepeats; ++r) baselinePass(float(round * kRepeats + r));
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kRepeats;
            best = std::min(best, ns / double(ref.size()));
        }
        return best;
    }

    // Whether the engine's values agree with the plain loop's after a pass from v.
    bool agreesWithBaseline(float v) {
        baselinePass(v);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const float got = static_cast<Parameter*>(nodes[i])->value();
            const float want = values[kFirstNode + i];
            if (!(got == want || (std::isnan(got) && std::isnan(want)))) return false;
        }
        return true;
    }
};

// ns_per_node of each pass at 100,000 nodes in this run, for the growth of the same pass at 1M.
std::map<std::tuple<Shape, bool, Op>, double>& perNodeAt100k() {
    static std::map<std::tuple<Shape, bool, Op>, double> m;
    return m;
}

std::map<std::tuple<Shape, int, Op>, std::unique_ptr<Graph>>& graphs() {
    static std::map<std::tuple<Shape, int, Op>, std::unique_ptr<Graph>> g;
    return g;
}

Graph& graphFor(Shape shape, int n, Op kind) {
    registerAll();
    // The benchmarks of one shape and operation run one after another: the graphs of the others
    // are closed, so that each pass runs with only its own graphs in memory.
    std::erase_if(graphs(), [&](const auto& entry) {
        return std::get<0>(entry.first) != shape || std::get<2>(entry.first) != kind;
    });
    auto& slot = graphs()[{shape, n, kind}];
    if (!slot) slot = std::make_unique<Graph>(shape, n, kind);
    return *slot;
}

void runPasses(benchmark::State& state, Shape shape, bool edited, Op kind) {
    Graph& g = graphFor(shape, int(state.range(0)), kind);
    float v = 1.0f;
    double total = 0;
    for (auto _ : state) {
        v += 1.0f;
        g.source->setValue(v);
        const auto t0 = Clock::now();
        g.doc->needsUpdateDueToChangedItems(g.sourceUsers, edited);
        g.doc->engine().waitUntilIdle(kPatience);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    if (!g.agreesWithBaseline(v)) state.SkipWithError("the engine's values differ from the plain loop's");
    const double nodes = double(g.nodes.size());
    const double nsPerNode = total * 1e9 / double(state.iterations()) / nodes;
    const double baseline = g.baselineNsPerNode();
    state.counters["ns_per_node"] = nsPerNode;
    state.counters["baseline_ns_per_node"] = baseline;
    state.counters["ratio"] = nsPerNode / baseline;
    state.counters["nodes"] = nodes;
    if (state.range(0) == 100000) perNodeAt100k()[{shape, edited, kind}] = nsPerNode;
    if (state.range(0) == 1000000) {
        const auto at100k = perNodeAt100k().find({shape, edited, kind});
        if (at100k != perNodeAt100k().end()) state.counters["growth"] = nsPerNode / at100k->second;
    }
}

// Two threads handing a token to each other through a condition variable, per round trip.
double pingPongNs() {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    bool done = false;
    std::thread other([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return turn == 1 || done; });
            if (done) return;
            turn = 0;
            cv.notify_all();
        }
    });
    constexpr int kRounds = 2000;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::unique_lock lock(m);
        turn = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return turn == 0; });
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kRounds;
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    other.join();
    return ns;
}

// observers: how many observers of other notifications are registered meanwhile (a timer node
// registers three, for the clock notifications), which a pass's own notifications must not scan.
void roundTrip(benchmark::State& state, int observers) {
    registerAll();
    std::vector<ObserverToken> others;
    for (int i = 0; i < observers; ++i)
        others.push_back(NotificationCenter::defaultCenter().observe(
            i % 3 == 0 ? "StartClocks" : i % 3 == 1 ? "StopClocks" : "ResetClocks", nullptr, [](const Notification&) {}));
    Ref<VXDocument> doc = make<VXDocument>();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        doc->needsUpdateDueToChangedItems({}, false);
        doc->engine().waitUntilIdle(kPatience);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double us = total * 1e6 / double(state.iterations());
    const double baseline = pingPongNs() / 1000.0;
    state.counters["round_trip_us"] = us;
    state.counters["baseline_round_trip_us"] = baseline;
    state.counters["ratio"] = us / baseline;
    doc->close();
}

}  // namespace

int main(int argc, char** argv) {
    const char* million = std::getenv("VX_BENCH_1M");
    const bool withMillion = million && *million && std::string(million) != "0";
    const std::pair<const char*, Shape> shapes[] = {
        {"chain", Shape::Chain}, {"fanout", Shape::FanOut}, {"lattice", Shape::Lattice}, {"dag", Shape::Dag}};
    // The passes over Linear nodes, then over the lean operation ("Lean" names).
    // Both passes of a shape run one after the other, on the same graphs.
    for (const auto& [suffix, op] : {std::pair{"", Op::Linear}, std::pair{"Lean", Op::Lean}})
    for (const auto& [name, shape] : shapes)
        for (const auto& [kind, edited] : {std::pair{"ValuePass", false}, std::pair{"EditPass", true}}) {
            auto* pass = benchmark::RegisterBenchmark((std::string(kind) + suffix + "/" + name).c_str(),
                                         [shape = shape, edited = edited, op = op](benchmark::State& s) {
                                             runPasses(s, shape, edited, op);
                                         })
                ->Arg(1000)
                ->Arg(100000)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
            if (withMillion) pass->Arg(1000000);
        }
    benchmark::RegisterBenchmark("RoundTrip/empty", [](benchmark::State& s) { roundTrip(s, 0); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RoundTrip/among_timers", [](benchmark::State& s) { roundTrip(s, 30000); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    graphs().clear();  // closes the documents while the process is whole
    return 0;
}
