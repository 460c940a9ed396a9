// Loops and clones inside one update pass, against the same nodes written out plainly, in the
// same run.
//
// Loop/iterations/1000: a Bucle of 1,000 steps over a body of 10 Linear nodes; time per body
// evaluation against a value pass over 1,000 copies of the 10 nodes (each copy fed by a constant
// of its own), per copy: ratio_to_unrolled.
// Clones/1000: 1,000 clones of a bubble whose body is 10 Linear nodes, all computed in one pass,
// against the pass over the 10,000 plain nodes: ratio_to_plain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "collections/Container.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "description/DescriptionJson.h"
#include "description/DocumentBuilder.h"
#include "description/NodeForms.h"
#include "files/EngineRegistration.h"
#include "values/Parameter.h"

namespace {

using namespace vx;
using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(120);
constexpr int kBody = 10;

void registerAll() {
    static const bool done = [] {
        registerEngineClasses();
        description::registerDescriptionClasses();
        SharedParameters::setPlayerMode(true);
        return true;
    }();
    (void)done;
}

// A chain of kBody Linear nodes "<prefix>1" .. "<prefix>10", the first reading `from`.
std::string chain(const std::string& prefix, const std::string& from) {
    std::string out;
    for (int i = 1; i <= kBody; ++i) {
        const std::string in = i == 1 ? from : prefix + std::to_string(i - 1);
        out += ",{\"name\":\"" + prefix + std::to_string(i) +
               "\",\"operation\":\"Linear\",\"operands\":{\"Reference parameter\":\"" + in + "\",\"Affine modifier\":\"half\"}}";
    }
    return out;
}

struct Built {
    Ref<VXDocument> doc = make<VXDocument>();
    explicit Built(const std::string& nodes) {
        description::Json d;
        std::string error;
        if (!description::parseDescription("{\"version\":1,\"nodes\":[{\"name\":\"half\",\"value\":0.5}" + nodes + "]}", d, error) ||
            !description::buildDocument(d, *doc).ok())
            std::abort();
        std::vector<Quelcom*> all = doc->allQuelcoms();
        doc->needsUpdateDueToChangedItems(all, true);
        doc->engine().waitUntilIdle(kPatience);
    }
    ~Built() { doc->close(); }
    Quelcom* named(const std::string& name) const {
        for (Quelcom* q : doc->allQuelcoms())
            if (q->nameText() == name) return q;
        return nullptr;
    }
    // Seconds of the best of a few value passes requested for `items`.
    double pass(std::vector<Quelcom*> items, int rounds = 5) {
        double best = 1e30;
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = Clock::now();
            doc->needsUpdateDueToChangedItems(items, false);
            doc->engine().waitUntilIdle(kPatience);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    }
};

// 1,000 copies of the body, each fed by a constant of its own: the loop and the clones unrolled.
struct Unrolled {
    std::unique_ptr<Built> graph;
    std::vector<Quelcom*> heads;
    explicit Unrolled(int copies) {
        std::string nodes;
        for (int c = 0; c < copies; ++c) {
            const std::string src = "s" + std::to_string(c);
            nodes += ",{\"name\":\"" + src + "\",\"value\":" + std::to_string(c) + "}" + chain("u" + std::to_string(c) + "_", src);
        }
        graph = std::make_unique<Built>(nodes);
        for (int c = 0; c < copies; ++c) heads.push_back(graph->named("u" + std::to_string(c) + "_1"));
    }
    double seconds(int rounds) { return graph->pass(heads, rounds); }
};

void loopIterations(benchmark::State& state) {
    registerAll();
    const int steps = int(state.range(0));
    Built loop(",{\"name\":\"lo\",\"value\":1},{\"name\":\"hi\",\"value\":" + std::to_string(steps) +
               "},{\"name\":\"loop\",\"class\":\"Container\",\"operation\":\"Bucle\",\"operands\":{\"Alimentation\":\"b10\",\"Min\":\"lo\",\"Max\":\"hi\"}}" +
               chain("b", "loop.Iterator"));
    Quelcom* node = loop.named("loop");
    Unrolled plain(steps);
    // The two alternate, each timed warm (the better of two passes in a row), so that both meet
    // the same load of the machine.
    double total = 0, plainTotal = 0;
    for (auto _ : state) {
        const double s = loop.pass({node}, 2);
        total += s;
        plainTotal += plain.seconds(2);
        state.SetIterationTime(s);
    }
    auto* list = as<Container>(static_cast<Object*>(node));
    if (!list || list->count() != size_t(steps)) state.SkipWithError("the loop did not collect one copy per step");
    // The loop evaluates its body once per step and once more to show the first step.
    const double perBody = total / double(state.iterations()) / double(steps + 1);
    const double perCopy = plainTotal / double(state.iterations()) / double(steps);
    state.counters["ns_per_body"] = perBody * 1e9;
    state.counters["unrolled_ns_per_body"] = perCopy * 1e9;
    state.counters["ratio_to_unrolled"] = perBody / perCopy;
}

void clones(benchmark::State& state) {
    registerAll();
    const int count = int(state.range(0));
    std::string nodes =
        ",{\"name\":\"body\",\"class\":\"Bulle\",\"operation\":\"BubbleOp\",\"elements\":[";
    for (int i = 1; i <= kBody; ++i) nodes += std::string(i > 1 ? "," : "") + "\"m" + std::to_string(i) + "\"";
    nodes += "],\"interface\":{\"operands\":[{\"name\":\"x\",\"outer\":null}],\"results\":[{\"name\":\"y\",\"inner\":\"m10\"}]}}";
    nodes += chain("m", "body.x");
    for (int c = 0; c < count; ++c) {
        const std::string src = "s" + std::to_string(c);
        nodes += ",{\"name\":\"" + src + "\",\"value\":" + std::to_string(c) + "},{\"name\":\"c" + std::to_string(c) +
                 "\",\"class\":\"Container\",\"operation\":\"Clone\",\"operands\":{\"x\":\"" + src + "\",\"Master\":\"body\"}}";
    }
    Built graph(nodes);
    std::vector<Quelcom*> all;
    for (int c = 0; c < count; ++c) all.push_back(graph.named("c" + std::to_string(c)));
    Unrolled plain(count);
    double total = 0, plainTotal = 0;
    for (auto _ : state) {
        const double s = graph.pass(all, 2);
        total += s;
        plainTotal += plain.seconds(2);
        state.SetIterationTime(s);
    }
    // Clone c computes c + 10 * 0.5.
    auto* last = as<Container>(static_cast<Object*>(all.back()));
    Quelcom* out = last && last->count() ? last->objertAtIndex(0)->resolveIndirection() : nullptr;
    auto* p = as<Parameter>(static_cast<Object*>(out));
    if (!p || p->value() != float(count - 1) + 5.0f) state.SkipWithError("a clone computed a wrong value");
    const double perPass = total / double(state.iterations());
    const double plainPass = plainTotal / double(state.iterations());
    state.counters["ms_per_pass"] = perPass * 1e3;
    state.counters["plain_ms_per_pass"] = plainPass * 1e3;
    state.counters["ratio_to_plain"] = perPass / plainPass;
}

}  // namespace

BENCHMARK(loopIterations)->Name("Loop/iterations")->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(clones)->Name("Clones")->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
