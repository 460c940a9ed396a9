// What nodes cost in memory, from the allocator's own statistics: the general heap's bytes in use
// (mallinfo2: uordblks + hblkhd) plus the bytes of the object pools' chunks that blocks in use
// cover (blockUse), taken before and after.
//
// - LoadedNodeBytes/G: the benchmark document of G groups (ten nodes each) loaded from its file.
//   Counters: bytes_per_node (what the loaded document holds, a node and its share of the
//   document), ratio_to_file = bytes_per_node / file bytes per node, left_per_node (what its close
//   and release leave behind: should be 0). G = 10000 (100k nodes) always; G = 100000 (1M nodes:
//   the file is written from a document built in memory first, about 3.5 GB at the peak and half a
//   minute) only with VX_BENCH_1M=1 in the environment:
//     VX_BENCH_1M=1 build/bench/bench_NodeMemoryBench --benchmark_filter=LoadedNode
// - ContourPointBytes/N: a contour of N plain Vector points with no operation. Counters:
//   bytes_per_point, ratio_to_coordinates = bytes_per_point / 12 (three floats). N = 100k always,
//   1M with VX_BENCH_1M=1.
// - MakeVectorNodes: making and dropping 4,000 Vector nodes (a tessellation's worth), against
//   making and dropping as many plain three-float heap objects in the same run. Counters:
//   ns_per_node, ratio_to_plain_allocation.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "LargeDocument.h"
#include "files/DocumentLoader.h"
#include "geometry/Contour.h"
#include "platform/Blocks.h"
#include "values/Vector.h"

namespace {

using namespace vxbench;

double liveBytes() {
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks) + double(heap.hblkhd) + double(vx::blockUse().usedBytes());
}

bool millionAsked() {
    const char* v = std::getenv("VX_BENCH_1M");
    return v && *v && *v != '0';
}

void BM_LoadedNodeBytes(benchmark::State& state) {
    const int groups = int(state.range(0));
    const double nodes = double(groups) * (2 + kChain);
    const auto& file = documentFileOfGroups(groups);
    double held = 0, left = 0;
    for (auto _ : state) {
        const double before = liveBytes();
        {
            vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
            const vx::LoadResult r = vx::DocumentLoader::load(*doc, file, false);
            if (!r.loaded) state.SkipWithError(r.message.c_str());
            held += liveBytes() - before;
            doc->close();
        }
        left += liveBytes() - before;
    }
    const double n = double(state.iterations()) * nodes;
    state.counters["bytes_per_node"] = held / n;
    state.counters["ratio_to_file"] = held / n / (double(file.size()) / nodes);
    state.counters["left_per_node"] = left / n;
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LoadedNodeBytes)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Arg(kGroups);
        if (millionAsked()) b->Arg(kGroups * 10);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ContourPointBytes(benchmark::State& state) {
    const int points = int(state.range(0));
    double held = 0;
    for (auto _ : state) {
        const double before = liveBytes();
        vx::Ref<vx::Contour> contour = vx::make<vx::Contour>();
        for (int i = 0; i < points; ++i) contour->addVertex(vx::Vector::with(float(i), float(i % 7), 0.5f).get());
        held += liveBytes() - before;
        benchmark::DoNotOptimize(contour->segment());
    }
    const double each = held / double(state.iterations()) / points;
    state.counters["bytes_per_point"] = each;
    state.counters["ratio_to_coordinates"] = each / (3 * sizeof(float));
}
BENCHMARK(BM_ContourPointBytes)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Arg(100000);
        if (millionAsked()) b->Arg(1000000);
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

constexpr int kVectors = 4000;

struct Plain {
    float x, y, z;
};

// The baseline: the best of many runs of the plain allocations.
double plainSeconds() {
    static const double best = [] {
        double b = 1e9;
        std::vector<std::unique_ptr<Plain>> made(kVectors);
        for (int round = 0; round < 200; ++round) {
            const auto t0 = Clock::now();
            for (int i = 0; i < kVectors; ++i) made[i] = std::make_unique<Plain>(Plain{float(i), 0, 1});
            for (auto& p : made) p.reset();
            b = std::min(b, seconds(t0));
        }
        return b;
    }();
    return best;
}

void BM_MakeVectorNodes(benchmark::State& state) {
    setUp();
    std::vector<vx::Ref<vx::Vector>> made(kVectors);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kVectors; ++i) made[i] = vx::Vector::with(float(i), 0, 1);
        for (auto& v : made) v = nullptr;
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    const double each = total / double(state.iterations());
    state.counters["ns_per_node"] = each * 1e9 / kVectors;
    state.counters["ratio_to_plain_allocation"] = each / plainSeconds();
}
BENCHMARK(BM_MakeVectorNodes)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
