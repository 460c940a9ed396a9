// Subdividing a surface: the time per triangle, and how it grows with the number of triangles.
//
//   Subdivide/op/N      the operation refining a 2-triangle surface to "Max Count" N, which it
//                       caps at 1,000 (a copy of the input, then the coarsest leaf split in two
//                       until the copy has N leaves)
//   Subdivide/refine/N  the same splitting done on the surface directly, past that cap: a node
//                       holds at most 2,500 children, so N triangles are nodes of at most 2,500
//                       leaves, each refined from 2 leaves by splitting its coarsest one
//
// Counters: ns_per_triangle (the time over the triangles made) and, for the refinement,
// growth_per_triangle: the time per triangle at N over the time per triangle at 1,000 timed in
// the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "core/Operation.h"
#include "files/EngineRegistration.h"
#include "geometry/Subdivide.h"
#include "geometry/Surface.h"
#include "geometry/SurfaceGenerator.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace {

using namespace vx;

// A wave over the unit square, so that split triangles keep different lengths.
class Wave : public Operation, public SurfaceGenerator {
public:
    Ref<Vector> pointAt(float u, float v) override {
        return Vector::with(u, v, 0.2f * std::sin(7 * u) * std::cos(5 * v));
    }
    Ref<Vector> normalAt(float u, float v) override {
        const float dx = 1.4f * std::cos(7 * u) * std::cos(5 * v), dy = -1.0f * std::sin(7 * u) * std::sin(5 * v);
        const float l = std::sqrt(dx * dx + dy * dy + 1);
        return Vector::with(-dx / l, -dy / l, 1 / l);
    }
};

// Two triangles covering the strip [u0, u1] x [0, 1], as children of `node`.
void twoTriangles(Surface& node, float u0, float u1) {
    Surface* a = node.createNewChild();
    a->setVertex(0, u0, 0), a->setVertex(1, u1, 0), a->setVertex(2, u1, 1);
    Surface* b = node.createNewChild();
    b->setVertex(0, u0, 0), b->setVertex(1, u1, 1), b->setVertex(2, u0, 1);
}

// A root of ceil(n / 2500) nodes, each refined to its share of n leaves; returns the leaves made.
uint32_t refineTo(Wave& wave, int n) {
    Ref<Surface> root = make<Surface>();
    root->setGenerator(&wave);
    const int nodes = (n + int(Surface::kMaxChildren) - 1) / int(Surface::kMaxChildren);
    uint32_t leaves = 0;
    for (int k = 0; k < nodes; ++k) {
        Surface* node = root->createNewChild();
        twoTriangles(*node, float(k) / nodes, float(k + 1) / nodes);
        const uint32_t share = uint32_t(n / nodes + (k < n % nodes ? 1 : 0));
        while (node->childrenCount() < share) node->childAtIndex(0)->refine1to2();
        leaves += node->childrenCount();
    }
    return leaves;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Refine(benchmark::State& state) {
    const int n = int(state.range(0));
    Ref<Wave> wave = make<Wave>();
    // The baseline, timed in this run: 1,000 triangles, the best of 5.
    double base = 1e9;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(refineTo(*wave, 1000));
        base = std::min(base, seconds(start) / 1000);
    }
    double best = 1e9;
    uint32_t made = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        made = refineTo(*wave, n);
        best = std::min(best, seconds(start) / made);
    }
    state.counters["triangles"] = made;
    state.counters["ns_per_triangle"] = best * 1e9;
    state.counters["growth_per_triangle"] = best / base;
}
BENCHMARK(BM_Refine)->Name("Subdivide/refine")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Operation(benchmark::State& state) {
    const int n = int(state.range(0));
    Ref<Wave> wave = make<Wave>();
    Ref<Surface> input = make<Surface>();
    input->setGenerator(wave.get());
    twoTriangles(*input, 0, 1);
    Ref<Parameter> count = Parameter::withValue(float(n));
    Ref<Quelcom> node = Operation::makeNode<Subdivide>();
    Operation* op = node->operation();
    op->connect(input.get(), Subdivide::kSurface);
    op->connect(count.get(), Subdivide::kMaxCount);
    op->resolveIndirections();
    op->updateDefinition();
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(op->performOperation());
        best = std::min(best, seconds(start));
    }
    const Surface* copy = as<Surface>(node.get())->childAtIndex(0);
    const uint32_t made = copy ? copy->childrenCount() : 0;
    state.counters["triangles"] = made;
    state.counters["ns_per_triangle"] = made ? best / made * 1e9 : 0;
    node->deleteQuelcomNoUpdate();
}
BENCHMARK(BM_Operation)->Name("Subdivide/op")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    vx::registerEngineClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
