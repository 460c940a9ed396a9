// Loading and saving a document of 100,000 nodes, against decoding the same file into plain
// objects (generic reading of the file and of its content, which makes no node) in the same run.
// Counters: ns_per_node, and ratio_to_generic_decode = time / time of the generic decode (target:
// a full load, first pass and consistency check included, within 3, and under one second). The
// full load also shows its phases in milliseconds: read_ms, attach_ms, first_pass_ms, check_ms.
//
// The document: 10,000 groups of ten user nodes, each an explicit container holding a constant
// that feeds a chain of eight Linear nodes; every node is an element of the root scope.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LargeDocument.h"
#include "bubbles/BubbleRegistration.h"
#include "bubbles/Bulle.h"
#include "collections/ExplicitContainer.h"
#include "core/CoreRegistration.h"
#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "files/NativeFormat.h"
#include "files/PlaceholderClasses.h"
#include "flow/FlowRegistration.h"
#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/ManualMainLoop.h"
#include "platform/Registration.h"
#include "platform/TypedUnarchiver.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"

namespace {

using namespace vxbench;

// Decoding the file and its content generically: every object read, no runtime node made.
size_t genericDecode(const std::vector<uint8_t>& file) {
    vx::TypedUnarchiver outer(file);
    outer.setGenericReading(true);
    vx::Ref<vx::Object> root = outer.decodeObject();
    // The content is the data block's bytes: read it from the runtime form of the file's list.
    vx::Ref<vx::Object> list = vx::TypedUnarchiver::unarchiveObjectWithData(file);
    auto* data = vx::as<vx::DataBlock>(vx::as<vx::Array>(list.get())->objertAtIndex(1));
    vx::TypedUnarchiver inner(data->span());
    inner.setGenericReading(true);
    vx::Ref<vx::Object> content = inner.decodeObject();
    return (root ? 1u : 0u) + (content ? 1u : 0u);
}

// The baseline, the best of three.
double genericDecodeSeconds() {
    static const double best = [] {
        const auto& file = documentFile();
        double b = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(genericDecode(file));
            b = std::min(b, seconds(t0));
        }
        return b;
    }();
    return best;
}

void report(benchmark::State& state, double total) {
    const double each = total / static_cast<double>(state.iterations());
    state.counters["ns_per_node"] = each * 1e9 / kNodes;
    state.counters["ratio_to_generic_decode"] = each / genericDecodeSeconds();
    state.counters["nodes"] = kNodes;
    state.counters["file_bytes"] = static_cast<double>(documentFile().size());
}

void BM_GenericDecode(benchmark::State& state) {
    const auto& file = documentFile();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(genericDecode(file));
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}
BENCHMARK(BM_GenericDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Reading the nodes alone (no document, no pass): the decoding share of a load.
void BM_ReadNodes(benchmark::State& state) {
    const auto& file = documentFile();
    double total = 0;
    for (auto _ : state) {
        vx::NodeCoderContext context;
        vx::PlaceholderClasses placeholders(vx::PlaceholderClasses::Load::Full);
        vx::NativeFormat::Parts parts;
        std::string error;
        const auto t0 = Clock::now();
        const bool ok = vx::NativeFormat::read(file, context, placeholders, 4, parts, error);
        const double s = seconds(t0);
        if (!ok) state.SkipWithError(error.c_str());
        state.SetIterationTime(s);
        total += s;
        // The nodes hold each other: their links are cut, untimed.
        for (const auto& n : context.depot()) n->detachQuelcom();
    }
    report(state, total);
}
BENCHMARK(BM_ReadNodes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The full load: read, attach, the first pass over every node, the consistency check.
void BM_FullLoad(benchmark::State& state) {
    const auto& file = documentFile();
    double total = 0;
    vx::LoadTimings phases;
    for (auto _ : state) {
        const double s = timedLoad(file, [&](const vx::LoadResult& r) {
            if (!r.loaded) state.SkipWithError(r.message.c_str());
            if (!r.consistency.clean()) state.SkipWithError("the consistency check found faults");
            phases.read += r.timings.read;
            phases.attach += r.timings.attach;
            phases.firstPass += r.timings.firstPass;
            phases.check += r.timings.check;
        });
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
    const double perIteration = 1e3 / static_cast<double>(state.iterations());
    state.counters["read_ms"] = phases.read * perIteration;
    state.counters["attach_ms"] = phases.attach * perIteration;
    state.counters["first_pass_ms"] = phases.firstPass * perIteration;
    state.counters["check_ms"] = phases.check * perIteration;
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Saving the loaded document ("PimFormat", updateLock held).
void BM_Save(benchmark::State& state) {
    const auto& file = documentFile();
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    if (!vx::DocumentLoader::load(*doc, file, false).loaded) state.SkipWithError("load failed");
    double total = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(*doc, "PimFormat");
        const double s = seconds(t0);
        if (!data) state.SkipWithError("save failed");
        bytes = data ? data->size() : 0;
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
    state.counters["saved_bytes"] = static_cast<double>(bytes);
    doc->close();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
