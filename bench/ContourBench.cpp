// Sampling a contour by arc length: each lookup walks the segments from the start, as specified,
// so it is linear in the number of points. Measured against a plain loop doing the same walk
// over a float array (same square roots, same comparisons), which is what the node adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "files/EngineRegistration.h"
#include "geometry/Contour.h"
#include "values/Vector.h"

namespace {

constexpr int kPoints = 10000;
constexpr int kLookups = 200;

struct Fixture {
    vx::Ref<vx::Contour> contour = vx::make<vx::Contour>();
    std::vector<float> xyz;
    std::vector<float> lengths;
    Fixture() {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> step(-1, 1);
        float x = 0, y = 0, z = 0;
        for (int i = 0; i < kPoints; ++i) {
            contour->addVertex(vx::Vector::with(x, y, z).get());
            xyz.insert(xyz.end(), {x, y, z});
            x += step(random);
            y += step(random);
            z += step(random) * 0.1f;
        }
        const float total = contour->length();
        for (int i = 0; i < kLookups; ++i) lengths.push_back(total * float(i) / kLookups);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// The walk alone, the point interpolated at the segment found.
float plainSample(const std::vector<float>& p, float m) {
    const size_t n = p.size() / 3;
    for (size_t k = 0; k + 1 < n; ++k) {
        const float* a = &p[k * 3];
        const float* b = a + 3;
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (m < len) {
            const float f = m / len;
            return a[0] + dx * f + a[1] + dy * f + a[2] + dz * f;
        }
        m -= len;
    }
    return 0;
}


void BM_PlainLoop(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        float sum = 0;
        for (float m : f.lengths) sum += plainSample(f.xyz, m);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ContourByLength(benchmark::State& state) {
    const Fixture& f = fixture();
    // The baseline, timed in this run.
    auto plainStart = std::chrono::steady_clock::now();
    for (int r = 0; r < 5; ++r) {
        float sum = 0;
        for (float m : f.lengths) sum += plainSample(f.xyz, m);
        benchmark::DoNotOptimize(sum);
    }
    const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count() / 5;
    auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    for (auto _ : state) {
        float sum = 0;
        for (float m : f.lengths)
            if (vx::Ref<vx::Vector> p = f.contour->pointInContourWithM(m)) sum += p->xCoord();
        benchmark::DoNotOptimize(sum);
        ++rounds;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(rounds);
    state.counters["ratio_to_plain_loop"] = ours / plain;
    state.counters["points"] = kPoints;
    state.counters["lookups"] = kLookups;
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Name("ContourSample/plain_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourByLength)->Name("ContourSample/by_length")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    vx::registerEngineClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
