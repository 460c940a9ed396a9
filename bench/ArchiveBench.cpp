// Typed archive throughput on an archive of about 100,000 objects (a list of dictionaries of
// strings and numbers), against a plain memcpy of the same bytes measured in the same run.
// Counter ratio_to_memcpy = our throughput / memcpy's throughput (1.0 would be memcpy speed).
// Decoding is timed up to the root object read; releasing the 100,000 objects it made is the
// object model's cost, not the reader's, and happens outside the timed part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/Registration.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace {

using Clock = std::chrono::steady_clock;

// 11,112 dictionaries of 4 entries (4 string keys, 2 strings, 2 numbers): 9 objects each.
vx::Ref<vx::Object> makeGraph() {
    vx::registerPlatformClasses();
    auto list = vx::make<vx::MutableArray>();
    for (int i = 0; i < 11112; ++i) {
        auto d = vx::make<vx::MutableDictionary>();
        d->setObject(vx::make<vx::String>("node " + std::to_string(i)), "NAME");
        d->setObject(vx::make<vx::String>("a log line of moderate length #" + std::to_string(i)), "LOG");
        d->setObject(vx::Number::withInt(i), "Class Version");
        d->setObject(vx::Number::withDouble(i * 0.25), "Update Time Out");
        list->addObject(d);
    }
    return list;
}

const vx::Ref<vx::Object>& graph() {
    static const vx::Ref<vx::Object> g = makeGraph();
    return g;
}

const std::vector<uint8_t>& archive() {
    static const std::vector<uint8_t> a = vx::TypedArchiver::archivedDataWithRootObject(graph());
    return a;
}

// Seconds per memcpy of `n` bytes, the best of a few batches.
double memcpySeconds(size_t n) {
    std::vector<uint8_t> from(archive().begin(), archive().end()), to(n);
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i) {
            std::memcpy(to.data(), from.data(), n);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / 20);
    }
    return best;
}

// Runs `body` (which answers what it made, released untimed) with manual timing.
template <class Body>
void measure(benchmark::State& state, Body&& body) {
    const size_t n = archive().size();
    const double copy = memcpySeconds(n);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto made = body();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(made);
    }
    const double each = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
    state.counters["ratio_to_memcpy"] = copy / each;
    state.counters["objects"] = 100009;
    state.counters["archive_bytes"] = static_cast<double>(n);
}

void BM_ArchiveDecode(benchmark::State& state) {
    const auto& data = archive();
    measure(state, [&] {
        std::string error;
        auto root = vx::TypedUnarchiver::unarchiveObjectWithData(data, &error);
        if (!root) state.SkipWithError(error.c_str());
        return root;
    });
}
BENCHMARK(BM_ArchiveDecode)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ArchiveEncode(benchmark::State& state) {
    const auto& root = graph();
    measure(state, [&] { return vx::TypedArchiver::archivedDataWithRootObject(root); });
}
BENCHMARK(BM_ArchiveEncode)->Unit(benchmark::kMillisecond)->UseManualTime();

// The baseline alone, for reference.
void BM_ArchiveMemcpy(benchmark::State& state) {
    const auto& data = archive();
    std::vector<uint8_t> to(data.size());
    for (auto _ : state) {
        std::memcpy(to.data(), data.data(), data.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ArchiveMemcpy);

}  // namespace

BENCHMARK_MAIN();
