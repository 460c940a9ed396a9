// Closing a document of 100,000 nodes and building a root scope of 100,000 elements, against
// freeing the same number of plain nodes in the same run.
// Counters: ns_per_node, and ratio_to_plain_free = time / time of freeing 100,000 plain nodes
// (nodes without links held by one list).
//
// CloseLoaded also reports ratio_to_load = close / load of the same document (target: under 1).
// With VX_BENCH_1M=1 in the environment, CloseLoaded/1000000 does the same with the document
// at 1,000,000 nodes (about 2 GB).
//
// Deleting a shuffled selection shows what remains: a removal inside a long list moves the shorter
// side of it, so that case is still quadratic.
//
// The document: 10,000 groups of ten user nodes, each an explicit container holding a constant
// that feeds a chain of eight Linear nodes; every node is an element of the root scope. It is
// closed as built, and as loaded from its file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LargeDocument.h"
#include "bubbles/BubbleOp.h"
#include "bubbles/BubbleRegistration.h"
#include "bubbles/Bulle.h"
#include "bubbles/RootBulle.h"
#include "collections/ExplicitContainer.h"
#include "core/CoreRegistration.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "flow/FlowRegistration.h"
#include "platform/ManualMainLoop.h"
#include "platform/Registration.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"

namespace {

using namespace vxbench;

constexpr size_t nodesOf(int groups) { return static_cast<size_t>(groups) * (2 + kChain); }

std::vector<vx::Ref<vx::Quelcom>> plainNodes() {
    std::vector<vx::Ref<vx::Quelcom>> nodes;
    nodes.reserve(kNodes);
    for (size_t i = 0; i < kNodes; ++i) nodes.push_back(vx::make<vx::Quelcom>());
    return nodes;
}

double freePlainNodes() {
    std::vector<vx::Ref<vx::Quelcom>> nodes = plainNodes();
    const auto t0 = Clock::now();
    nodes.clear();
    return seconds(t0);
}

// The baseline, the best of five.
double plainFreeSeconds() {
    static const double best = [] {
        setUp();
        double b = 1e9;
        for (int i = 0; i < 5; ++i) b = std::min(b, freePlainNodes());
        return b;
    }();
    return best;
}

// The plain free is of 100,000 nodes: other sizes report no ratio to it.
void report(benchmark::State& state, double total, size_t nodes = kNodes) {
    const double each = total / static_cast<double>(state.iterations());
    state.counters["ns_per_node"] = each * 1e9 / static_cast<double>(nodes);
    if (nodes == kNodes) state.counters["ratio_to_plain_free"] = each / plainFreeSeconds();
    state.counters["nodes"] = static_cast<double>(nodes);
}

// Times measure(subject) alone in each iteration: prepare makes the subject, finish (untimed)
// checks it and disposes of it.
template <class Prepare, class Measure, class Finish>
double timeEach(benchmark::State& state, Prepare prepare, Measure measure, Finish finish, size_t nodes = kNodes) {
    setUp();
    double total = 0;
    for (auto _ : state) {
        auto subject = prepare();
        const auto t0 = Clock::now();
        measure(subject);
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
        finish(subject);
    }
    report(state, total, nodes);
    return total;
}

void nothing(const auto&) {}

void BM_FreePlainNodes(benchmark::State& state) {
    timeEach(state, plainNodes, [](auto& nodes) { nodes.clear(); }, nothing<std::vector<vx::Ref<vx::Quelcom>>>);
}
BENCHMARK(BM_FreePlainNodes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void closeAndRelease(vx::Ref<vx::VXDocument>& doc) {
    doc->close();
    doc = nullptr;
}

// Closing the document as built: every node deleted, the first of the registry each time.
void BM_CloseBuilt(benchmark::State& state) {
    timeEach(state, buildDocument, closeAndRelease, nothing<vx::Ref<vx::VXDocument>>);
}
BENCHMARK(BM_CloseBuilt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same outside player mode: the document has an undo manager, whose registration close turns
// off before deleting.
void BM_CloseBuiltEditing(benchmark::State& state) {
    auto prepare = [&] {
        vx::SharedParameters::setPlayerMode(false);
        vx::Ref<vx::VXDocument> doc = buildDocument();
        vx::SharedParameters::setPlayerMode(true);
        if (!doc->undoManager()) state.SkipWithError("no undo manager");
        return doc;
    };
    timeEach(state, prepare, closeAndRelease, nothing<vx::Ref<vx::VXDocument>>);
}
BENCHMARK(BM_CloseBuiltEditing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Closing the document as loaded from its file (first pass and check done, untimed), against
// the time of its load.
void closeLoaded(benchmark::State& state, int groups) {
    const auto& file = documentFileOfGroups(groups);
    double loading = 0;
    auto prepare = [&] {
        vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
        const auto t0 = Clock::now();
        const vx::LoadResult r = vx::DocumentLoader::load(*doc, file, false);
        loading += seconds(t0);
        if (!r.loaded) state.SkipWithError(r.message.c_str());
        return doc;
    };
    const double closing = timeEach(state, prepare, closeAndRelease, nothing<vx::Ref<vx::VXDocument>>, nodesOf(groups));
    state.counters["ratio_to_load"] = closing / loading;
}

void BM_CloseLoaded(benchmark::State& state) { closeLoaded(state, kGroups); }
BENCHMARK(BM_CloseLoaded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Plain nodes and the scope they go into.
struct ScopeCase {
    std::vector<vx::Ref<vx::Quelcom>> nodes = plainNodes();
    vx::Ref<vx::Quelcom> scope;
    vx::Bulle* bulle() const { return vx::as<vx::Bulle>(scope.get()); }
};

ScopeCase innerScope() {
    ScopeCase c;
    c.scope = vx::Operation::makeNode<vx::BubbleOp>();
    return c;
}

// A root scope made node by node from a list, as for files older than the archived root scope.
void BM_BuildRootScope(benchmark::State& state) {
    timeEach(
        state, [] { return ScopeCase(); },
        [](ScopeCase& c) { c.scope = vx::RootBulle::rootBulleWithRoot(c.nodes); },
        [&](ScopeCase& c) {
            if (c.bulle()->elementCount() != kNodes) state.SkipWithError("the scope misses elements");
            c.scope->deleteQuelcom();
        });
}
BENCHMARK(BM_BuildRootScope)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same elements added one by one to a bubble inside the root scope: each also joins the
// bubble's aggregate container.
void BM_BuildInnerScope(benchmark::State& state) {
    timeEach(
        state, innerScope,
        [](ScopeCase& c) {
            for (const auto& n : c.nodes) c.bulle()->addElement(n.get());
        },
        [&](ScopeCase& c) {
            if (c.bulle()->elementCount() != kNodes) state.SkipWithError("the scope misses elements");
            c.scope->deleteQuelcom();
        });
}
BENCHMARK(BM_BuildInnerScope)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Deleting a bubble of 100,000 elements that lies in the root scope: each element leaves the
// bubble and its aggregate container, first to last.
void BM_DeleteInnerScope(benchmark::State& state) {
    auto prepare = [] {
        ScopeCase c = innerScope();
        for (const auto& n : c.nodes) c.bulle()->addElement(n.get());
        return c;
    };
    timeEach(
        state, prepare, [](ScopeCase& c) { c.scope->deleteQuelcom(); },
        [&](ScopeCase& c) {
            if (c.bulle()->elementCount() != 0) state.SkipWithError("the scope kept elements");
        });
}
BENCHMARK(BM_DeleteInnerScope)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The document and a selection of all its user nodes, in order or shuffled.
struct SelectionCase {
    vx::Ref<vx::VXDocument> doc = buildDocument();
    std::vector<vx::Quelcom*> selection = doc->userQuelcoms();
    std::vector<vx::Quelcom*> refused;
};

void deleteSelection(benchmark::State& state, bool shuffled, bool editing = false) {
    auto prepare = [&state, shuffled, editing] {
        // Outside player mode the document has an undo manager, and each removal records where
        // the node stood among the user nodes.
        vx::SharedParameters::setPlayerMode(!editing);
        SelectionCase c;
        vx::SharedParameters::setPlayerMode(true);
        if (editing && !c.doc->undoManager()) state.SkipWithError("no undo manager");
        if (shuffled) std::shuffle(c.selection.begin(), c.selection.end(), std::mt19937(5));
        return c;
    };
    timeEach(
        state, prepare, [](SelectionCase& c) { c.refused = c.doc->deleteObjects(c.selection); },
        [&](SelectionCase& c) {
            if (!c.refused.empty() || c.doc->userQuelcomCount() != 0) state.SkipWithError("nodes were left");
            c.doc->close();
        });
}

// Deleting every user node of the document as one selection (the document stays open).
void BM_DeleteSelection(benchmark::State& state) { deleteSelection(state, false); }
BENCHMARK(BM_DeleteSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same selection in a shuffled order: nodes leave the root scope and the root container from
// anywhere in the lists, which leave holes and close them once, at the end of the deletion.
void BM_DeleteShuffledSelection(benchmark::State& state) { deleteSelection(state, true); }
BENCHMARK(BM_DeleteShuffledSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The shuffled selection with undo: every removal is undoable, so it looks its position up.
void BM_DeleteShuffledSelectionEditing(benchmark::State& state) { deleteSelection(state, true, true); }
BENCHMARK(BM_DeleteShuffledSelectionEditing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* million = std::getenv("VX_BENCH_1M");
    if (million && *million && *million != '0')
        benchmark::RegisterBenchmark("BM_CloseLoaded/1000000", [](benchmark::State& state) { closeLoaded(state, 10 * kGroups); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
