// How load, save, describe and build grow with the document: the benchmark document
// (LargeDocument.h) at 10,000 and 100,000 nodes, and at 1,000,000 when the environment has
// VX_BENCH_1M=1 (about 4.5 GB at the peak of Build/1000000, a minute or more per benchmark: run
// one such process at a time). `--benchmark_filter=/1000000` then keeps the large size alone
// (the growth counters need the smaller size in the same run: filter on the name, e.g. `Load/`).
//
// Counters of each benchmark:
//  - ns_per_node, and growth = ns_per_node at this size / ns_per_node at the previous size of the
//    same benchmark in this run (linear growth is 1; ten times the nodes may cost at most 11 times,
//    i.e. growth 1.1);
//  - Load/: ratio_to_generic_decode = load / generic decode of the same file (every object read,
//    no node made; target at most 3);
//  - Resave/: ratio_to_check = (load, save, close) / (load, close), what `vexilo-tool resave` and
//    `check` do once the file is read (target at most 2.5);
//  - Build/: ratio_to_check = build / (load, close) of the bytes it writes (target at most 2);
//  - RoundTrip/: a document loaded and saved, read back and saved again, writes the same bytes;
//    the benchmark stops with an error when it does not.
//
// With VX_BENCH_WRITE=DIR the program writes the document at each size to DIR/large-N.pft (N the
// nodes) and runs nothing: the files the command-line tool is measured on.
//
// Load is DocumentLoader::load of the file's bytes (the first pass and the consistency check
// included); Save writes the loaded document as "PimFormat"; Describe is the description of the
// file's bytes (with its check that the description builds back); Build makes the file from that
// description (with its check that the file reads back to the same description).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LargeDocument.h"
#include "core/VXDocument.h"
#include "description/DescriptionFiles.h"
#include "description/NodeForms.h"
#include "files/AtomicFile.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/TypedUnarchiver.h"

namespace {

using namespace vxbench;

constexpr const char* kType = "PimFormat";

constexpr size_t nodesOf(int groups) { return static_cast<size_t>(groups) * (2 + kChain); }

// ns_per_node of the previous size of each benchmark, by name.
std::map<std::string, double>& previousPerNode() {
    static std::map<std::string, double> m;
    return m;
}

void report(benchmark::State& state, const std::string& name, int groups, double total) {
    const double each = total / static_cast<double>(state.iterations());
    const double perNode = each * 1e9 / static_cast<double>(nodesOf(groups));
    state.counters["ns_per_node"] = perNode;
    state.counters["nodes"] = static_cast<double>(nodesOf(groups));
    auto& previous = previousPerNode();
    if (auto it = previous.find(name); it != previous.end()) state.counters["growth"] = perNode / it->second;
    previous[name] = perNode;
}

vx::Ref<vx::VXDocument> loaded(benchmark::State& state, const std::vector<uint8_t>& file) {
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    const vx::LoadResult r = vx::DocumentLoader::load(*doc, file, false);
    if (!r.loaded) state.SkipWithError(r.message.c_str());
    return doc;
}

// Seconds of a load and close of `file`, the best of `times`.
double checkSeconds(benchmark::State& state, const std::vector<uint8_t>& file, int times) {
    double best = 1e30;
    for (int i = 0; i < times; ++i) {
        const auto t0 = Clock::now();
        vx::Ref<vx::VXDocument> doc = loaded(state, file);
        doc->close();
        doc = nullptr;
        best = std::min(best, seconds(t0));
    }
    return best;
}

// Reading the file and its content generically: every object read, no runtime node made.
double genericDecodeSeconds(const std::vector<uint8_t>& file) {
    const auto t0 = Clock::now();
    {
        vx::TypedUnarchiver outer(file);
        outer.setGenericReading(true);
        benchmark::DoNotOptimize(outer.decodeObject());
    }
    vx::Ref<vx::Object> list = vx::TypedUnarchiver::unarchiveObjectWithData(file);
    auto* data = vx::as<vx::DataBlock>(vx::as<vx::Array>(list.get())->objertAtIndex(1));
    vx::TypedUnarchiver inner(data->span());
    inner.setGenericReading(true);
    benchmark::DoNotOptimize(inner.decodeObject());
    return seconds(t0);
}

void BM_Load(benchmark::State& state, int groups) {
    const auto& file = documentFileOfGroups(groups);
    double total = 0;
    for (auto _ : state) {
        const double s = timedLoad(file, [&](const vx::LoadResult& r) {
            if (!r.loaded) state.SkipWithError(r.message.c_str());
        });
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "Load", groups, total);
    const double generic = genericDecodeSeconds(file);
    state.counters["ratio_to_generic_decode"] = total / static_cast<double>(state.iterations()) / generic;
}

void BM_Save(benchmark::State& state, int groups) {
    vx::Ref<vx::VXDocument> doc = loaded(state, documentFileOfGroups(groups));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(*doc, kType);
        const double s = seconds(t0);
        if (!data) state.SkipWithError("save failed");
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "Save", groups, total);
    doc->close();
}

void BM_Resave(benchmark::State& state, int groups) {
    const auto& file = documentFileOfGroups(groups);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vx::Ref<vx::VXDocument> doc = loaded(state, file);
        std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(*doc, kType);
        if (!data) state.SkipWithError("save failed");
        doc->close();
        doc = nullptr;
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "Resave", groups, total);
    state.counters["ratio_to_check"] = total / static_cast<double>(state.iterations()) / checkSeconds(state, file, 1);
}

void BM_Describe(benchmark::State& state, int groups) {
    const auto& file = documentFileOfGroups(groups);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const vx::description::FileDescription d = vx::description::describeDocumentBytes(file, kType);
        const double s = seconds(t0);
        if (!d.ok) state.SkipWithError(d.error.c_str());
        if (!d.notes.empty()) state.SkipWithError(d.notes.front().c_str());
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "Describe", groups, total);
}

void BM_Build(benchmark::State& state, int groups) {
    vx::description::Json description;
    {
        const vx::description::FileDescription d = vx::description::describeDocumentBytes(documentFileOfGroups(groups), kType);
        if (!d.ok) state.SkipWithError(d.error.c_str());
        description = d.description;
    }
    double total = 0;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        const auto t0 = Clock::now();
        const vx::description::FileBuild b = vx::description::buildDocumentBytes(description, kType, bytes);
        const double s = seconds(t0);
        if (!b.ok()) state.SkipWithError(b.errors.front().text().c_str());
        state.SetIterationTime(s);
        total += s;
    }
    description = nullptr;
    report(state, "Build", groups, total);
    state.counters["ratio_to_check"] = total / static_cast<double>(state.iterations()) / checkSeconds(state, bytes, 1);
}

// A document loaded and saved, loaded again, saves the same bytes: what a save writes reads back
// as it was. (The benchmark's file is written before any pass, so its own values differ.)
std::optional<std::vector<uint8_t>> resaved(benchmark::State& state, const std::vector<uint8_t>& file) {
    vx::Ref<vx::VXDocument> doc = loaded(state, file);
    std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(*doc, kType);
    doc->close();
    return data;
}

void BM_RoundTrip(benchmark::State& state, int groups) {
    const std::optional<std::vector<uint8_t>> saved = resaved(state, documentFileOfGroups(groups));
    if (!saved) state.SkipWithError("save failed");
    double total = 0;
    for (auto _ : state) {
        if (!saved) break;
        const auto t0 = Clock::now();
        const std::optional<std::vector<uint8_t>> again = resaved(state, *saved);
        const double s = seconds(t0);
        if (!again || *again != *saved) state.SkipWithError("the document saved, read back and saved again differs");
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "RoundTrip", groups, total);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<int> sizes = {1000, kGroups};
    const char* million = std::getenv("VX_BENCH_1M");
    if (million && *million && *million != '0') sizes.push_back(10 * kGroups);
    using Fn = void (*)(benchmark::State&, int);
    const std::pair<const char*, Fn> benches[] = {{"Load", BM_Load},         {"Save", BM_Save},
                                                 {"Resave", BM_Resave},     {"Describe", BM_Describe},
                                                 {"Build", BM_Build},       {"RoundTrip", BM_RoundTrip}};
    for (const auto& [name, fn] : benches)
        for (int groups : sizes) {
            const bool large = groups > kGroups;
            benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(nodesOf(groups))).c_str(), fn,
                                         groups)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(large ? 1 : 3);
        }
    if (const char* dir = std::getenv("VX_BENCH_WRITE")) {
        for (int groups : sizes) {
            const std::string path = std::string(dir) + "/large-" + std::to_string(nodesOf(groups)) + ".pft";
            std::string error;
            if (!vx::AtomicFile::write(path, documentFileOfGroups(groups), &error)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
        }
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
