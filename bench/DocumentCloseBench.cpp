// Closing a document of 100,000 nodes and building a root scope of 100,000 elements, against
// freeing the same number of plain nodes in the same run.
// Counters: ns_per_node, and ratio_to_plain_free = time / time of freeing 100,000 plain nodes
// (nodes without links held by one list).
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
#include <optional>
#include <random>
#include <string>
#include <vector>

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

using Clock = std::chrono::steady_clock;
constexpr int kGroups = 10000;
constexpr int kChain = 8;
constexpr size_t kNodes = kGroups * (2 + kChain);

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

vx::ManualMainLoop& mainLoop() {
    static vx::ManualMainLoop loop;
    return loop;
}

void setUp() {
    static const bool done = [] {
        vx::registerPlatformClasses();
        vx::registerCoreClasses();
        vx::registerValueClasses();
        vx::registerBubbleClasses();
        vx::registerFlowClasses();
        vx::registerFileFormats();
        vx::SharedParameters::setPlayerMode(true);
        mainLoop();
        return true;
    }();
    (void)done;
}

// The document of the header, its root scope taking its elements as a loaded one does.
vx::Ref<vx::VXDocument> buildDocument() {
    setUp();
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    vx::Bulle::NodeList elements;
    elements.reserve(kNodes);
    auto place = [&](const vx::Ref<vx::Quelcom>& n, const std::string& name) {
        n->setName(name);
        doc->addUserQuelcom(n.get());
        elements.push_back(n);
    };
    for (int g = 0; g < kGroups; ++g) {
        const std::string tag = std::to_string(g);
        vx::Ref<vx::Quelcom> group = vx::make<vx::ExplicitContainer>();
        place(group, "Group " + tag);
        vx::Ref<vx::Quelcom> constant = vx::Parameter::withValue(static_cast<float>(g));
        place(constant, "Constant " + tag);
        doc->moveQuelcom(constant.get(), group.get());
        vx::Quelcom* previous = constant.get();
        for (int i = 0; i < kChain; ++i) {
            vx::Ref<vx::Quelcom> l = vx::Operation::makeNode<vx::Linear>();
            l->operation()->connect(previous, "Reference parameter");
            l->operation()->connect(constant.get(), "Affine modifier");
            place(l, "Step " + tag + "." + std::to_string(i));
            previous = l.get();
        }
    }
    static_cast<vx::Bulle*>(doc->rootB())->initFromState(std::move(elements), {}, {}, {});
    return doc;
}

const std::vector<uint8_t>& documentFile() {
    static const std::vector<uint8_t> file = [] {
        vx::Ref<vx::VXDocument> doc = buildDocument();
        std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(*doc, "PimFormat");
        doc->close();
        return data ? *data : std::vector<uint8_t>();
    }();
    return file;
}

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

void report(benchmark::State& state, double total) {
    const double each = total / static_cast<double>(state.iterations());
    state.counters["ns_per_node"] = each * 1e9 / static_cast<double>(kNodes);
    state.counters["ratio_to_plain_free"] = each / plainFreeSeconds();
    state.counters["nodes"] = static_cast<double>(kNodes);
}

void BM_FreePlainNodes(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const double s = freePlainNodes();
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}
BENCHMARK(BM_FreePlainNodes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Closing the document as built: every node deleted, the first of the registry each time.
void BM_CloseBuilt(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        vx::Ref<vx::VXDocument> doc = buildDocument();
        const auto t0 = Clock::now();
        doc->close();
        doc = nullptr;
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}
BENCHMARK(BM_CloseBuilt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same outside player mode: the document has an undo manager, whose registration close turns
// off before deleting.
void BM_CloseBuiltEditing(benchmark::State& state) {
    setUp();
    double total = 0;
    for (auto _ : state) {
        vx::SharedParameters::setPlayerMode(false);
        vx::Ref<vx::VXDocument> doc = buildDocument();
        vx::SharedParameters::setPlayerMode(true);
        if (!doc->undoManager()) state.SkipWithError("no undo manager");
        const auto t0 = Clock::now();
        doc->close();
        doc = nullptr;
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}
BENCHMARK(BM_CloseBuiltEditing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Closing the document as loaded from its file (first pass and check done, untimed).
void BM_CloseLoaded(benchmark::State& state) {
    const auto& file = documentFile();
    double total = 0;
    for (auto _ : state) {
        vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
        const vx::LoadResult r = vx::DocumentLoader::load(*doc, file, false);
        if (!r.loaded) state.SkipWithError(r.message.c_str());
        const auto t0 = Clock::now();
        doc->close();
        doc = nullptr;
        const double s = seconds(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}
BENCHMARK(BM_CloseLoaded)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A root scope made node by node from a list, as for files older than the archived root scope.
void BM_BuildRootScope(benchmark::State& state) {
    setUp();
    double total = 0;
    for (auto _ : state) {
        const std::vector<vx::Ref<vx::Quelcom>> nodes = plainNodes();
        const auto t0 = Clock::now();
        vx::Ref<vx::RootBulle> root = vx::RootBulle::rootBulleWithRoot(nodes);
        const double s = seconds(t0);
        if (root->elementCount() != kNodes) state.SkipWithError("the scope misses elements");
        state.SetIterationTime(s);
        total += s;
        root->deleteQuelcom();
    }
    report(state, total);
}
BENCHMARK(BM_BuildRootScope)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same elements added one by one to a bubble inside the root scope: each also joins the
// bubble's aggregate container.
void BM_BuildInnerScope(benchmark::State& state) {
    setUp();
    double total = 0;
    for (auto _ : state) {
        const std::vector<vx::Ref<vx::Quelcom>> nodes = plainNodes();
        vx::Ref<vx::Quelcom> bubble = vx::Operation::makeNode<vx::BubbleOp>();
        auto* b = vx::as<vx::Bulle>(bubble.get());
        const auto t0 = Clock::now();
        for (const auto& n : nodes) b->addElement(n.get());
        const double s = seconds(t0);
        if (b->elementCount() != kNodes) state.SkipWithError("the scope misses elements");
        state.SetIterationTime(s);
        total += s;
        b->deleteQuelcom();
    }
    report(state, total);
}
BENCHMARK(BM_BuildInnerScope)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Deleting a bubble of 100,000 elements that lies in the root scope: each element leaves the
// bubble and its aggregate container, first to last.
void BM_DeleteInnerScope(benchmark::State& state) {
    setUp();
    double total = 0;
    for (auto _ : state) {
        const std::vector<vx::Ref<vx::Quelcom>> nodes = plainNodes();
        vx::Ref<vx::Quelcom> bubble = vx::Operation::makeNode<vx::BubbleOp>();
        auto* b = vx::as<vx::Bulle>(bubble.get());
        for (const auto& n : nodes) b->addElement(n.get());
        const auto t0 = Clock::now();
        b->deleteQuelcom();
        const double s = seconds(t0);
        if (b->elementCount() != 0) state.SkipWithError("the scope kept elements");
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}
BENCHMARK(BM_DeleteInnerScope)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Deleting every user node of the document as one selection (the document stays open).
void BM_DeleteSelection(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        vx::Ref<vx::VXDocument> doc = buildDocument();
        const std::vector<vx::Quelcom*> selection = doc->userQuelcoms();
        const auto t0 = Clock::now();
        const std::vector<vx::Quelcom*> refused = doc->deleteObjects(selection);
        const double s = seconds(t0);
        if (!refused.empty() || doc->userQuelcomCount() != 0) state.SkipWithError("nodes were left");
        state.SetIterationTime(s);
        total += s;
        doc->close();
    }
    report(state, total);
}
BENCHMARK(BM_DeleteSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same selection in a shuffled order: nodes leave the root scope and the root container from
// anywhere in the lists, each removal moving the shorter side of the list.
void BM_DeleteShuffledSelection(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        vx::Ref<vx::VXDocument> doc = buildDocument();
        std::vector<vx::Quelcom*> selection = doc->userQuelcoms();
        std::shuffle(selection.begin(), selection.end(), std::mt19937(5));
        const auto t0 = Clock::now();
        const std::vector<vx::Quelcom*> refused = doc->deleteObjects(selection);
        const double s = seconds(t0);
        if (!refused.empty() || doc->userQuelcomCount() != 0) state.SkipWithError("nodes were left");
        state.SetIterationTime(s);
        total += s;
        doc->close();
    }
    report(state, total);
}
BENCHMARK(BM_DeleteShuffledSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
