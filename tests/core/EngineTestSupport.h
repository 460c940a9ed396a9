#pragma once
// Stand-ins for the engine and document tests: a number node and a Linear-like step operation
// that count their live instances, a root container, root scope and scope operation (the real ones
// live in higher layers), and a fixture that makes the test thread the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/BubbleTime.h"
#include "core/ContainerAccess.h"
#include "core/CoreRegistration.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/ManualMainLoop.h"
#include "platform/NotificationCenter.h"

namespace enginetest {

using namespace vx;
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

struct Live {
    static std::atomic<int>& nodes() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& operations() {
        static std::atomic<int> n{0};
        return n;
    }
};

// A number.
class Num : public Quelcom {
public:
    static const Class& staticClass() {
        static const Class c("EngineTestValue", &Quelcom::staticClass(), 0, &makeObject<Num>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    Num() { ++Live::nodes(); }
    ~Num() override { --Live::nodes(); }
    float value = 0.0f;
};

// v := fmaf(reference, factor, modifier); answers 2 when v changed, else 0. A hook may replace
// the computation; `evaluations` counts runs and `order`, when set, records the node names.
class Step : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("EngineTestStep", &Operation::staticClass(), 0, &makeObject<Step>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    Step() { ++Live::operations(); }
    ~Step() override { --Live::operations(); }

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Reference parameter", "Other"});
        return rep;
    }
    const Class& expectedResult() const override { return Num::staticClass(); }
    bool indirection() const override { return false; }
    uint32_t performOperation() override {
        ++evaluations;
        if (order) {
            std::lock_guard lock(*orderMutex);
            order->push_back(representant()->nameText());
        }
        if (compute) return compute(*this);
        return stepValue();
    }
    uint32_t stepValue() {
        auto* out = static_cast<Num*>(representant());
        auto* ref = static_cast<Num*>(operandForKey("Reference parameter"));
        const float v = std::fmaf(ref ? ref->value : 0.0f, factor, modifier);
        if (v == out->value) return 0;
        out->value = v;
        return result::kChanged;
    }

    float factor = 1.0f;
    float modifier = 1.0f;
    std::atomic<int> evaluations{0};
    std::vector<std::string>* order = nullptr;
    std::mutex* orderMutex = nullptr;
    std::function<uint32_t(Step&)> compute;
};

// The root container "All".
class RootContainer : public Quelcom, public ContainerAccess {
public:
    static const Class& staticClass() {
        static const Class c("EngineTestRootContainer", &Quelcom::staticClass(), 0, &makeObject<RootContainer>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    RootContainer() { ++Live::nodes(); }
    ~RootContainer() override { --Live::nodes(); }

    size_t count() const override { return members.size(); }
    Quelcom* objertAtIndex(size_t i) const override { return i < members.size() ? members[i].get() : nullptr; }
    void addObject(Quelcom* node) override {
        if (!node) return;
        members.emplace_back(node);
        node->isUsedIn(this);
    }
    void insertObject(Quelcom* node, size_t index) override {
        if (!node) return;
        members.insert(members.begin() + static_cast<std::ptrdiff_t>(std::min(index, members.size())), Ref<Quelcom>(node));
        node->isUsedIn(this);
    }
    void removeObject(Quelcom* node) override {
        auto it = std::find_if(members.begin(), members.end(), [&](const Ref<Quelcom>& m) { return m.get() == node; });
        if (it == members.end()) return;
        Ref<Quelcom> keep = *it;
        members.erase(it);
        node->isNoLongerUsedIn(this);
    }
    void deleteQuelcom() override {
        while (!members.empty()) removeObject(members.back().get());
        deleteQuelcomNoUpdate();
    }
    std::vector<Ref<Quelcom>> members;
};

// The root scope, and bubbles searched as masters.
class Bubble : public Quelcom {
public:
    static const Class& staticClass() {
        static const Class c("EngineTestBulle", &Quelcom::staticClass(), 0, &makeObject<Bubble>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    Bubble() { ++Live::nodes(); }
    ~Bubble() override { --Live::nodes(); }
};

class RootScope : public Bubble {
public:
    static const Class& staticClass() {
        static const Class c("EngineTestRootScope", &Bubble::staticClass(), 0, &makeObject<RootScope>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
};

class ScopeOp : public Operation, public BubbleTime {
public:
    static const Class& staticClass() {
        static const Class c("EngineTestScopeOp", &Operation::staticClass(), 0, &makeObject<ScopeOp>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    ScopeOp() { ++Live::operations(); }
    ~ScopeOp() override { --Live::operations(); }
    double time() const override { return time_; }
    const Class& expectedResult() const override { return Bubble::staticClass(); }
    uint32_t performOperation() override { return 0; }
    double time_ = 0.0;
};

inline void registerEngineStandIns() {
    static const bool done = [] {
        registerCoreClasses();
        Num::staticClass();
        Step::staticClass();
        RootContainer::staticClass();
        Bubble::staticClass();
        RootScope::staticClass();
        ScopeOp::staticClass();
        VXDocument::setRootClassNames(
            {"EngineTestRootContainer", "EngineTestRootScope", "EngineTestScopeOp", "EngineTestBulle"});
        return true;
    }();
    (void)done;
}

// A node computed by a new Step from `reference` (none: no operand), joined to the document.
inline Quelcom* addStep(VXDocument& doc, const std::string& name, Quelcom* reference, Step** opOut = nullptr) {
    Ref<Quelcom> node = Operation::makeNode<Step>();
    node->setName(name);
    auto* op = static_cast<Step*>(node->operation());
    if (reference) op->connect(reference, "Reference parameter");
    node->setDocument(&doc);
    if (opOut) *opOut = op;
    return node.get();
}

inline Num* addValue(VXDocument& doc, const std::string& name, float v = 0.0f) {
    Ref<Num> node = make<Num>();
    node->setName(name);
    node->value = v;
    node->setDocument(&doc);
    return node.get();
}

inline float valueOf(const Quelcom* node) { return static_cast<const Num*>(node)->value; }

inline Step* stepOf(const Quelcom* node) { return static_cast<Step*>(node->operation()); }

// The test thread is the main thread of a pumped loop; documents are made in player mode unless
// a test asks for undo.
class EngineFixture : public testing::Test {
protected:
    void SetUp() override {
        registerEngineStandIns();
        SharedParameters::setPlayerMode(true);
    }
    void TearDown() override { SharedParameters::setPlayerMode(false); }

    Ref<VXDocument> newDocument() { return make<VXDocument>(); }

    // Runs a request and waits for its pass to end.
    static void runPass(VXDocument& doc, std::vector<Quelcom*> items, bool edited) {
        doc.needsUpdateDueToChangedItems(items, edited);
        ASSERT_TRUE(doc.engine().waitUntilIdle(kPatience));
    }

    // The first pass of a load: every node of the document, as edited.
    static void loadPass(VXDocument& doc) { runPass(doc, doc.allQuelcoms(), true); }

    ManualMainLoop mainLoop;
};

// A fixture with a fresh document whose Step operations can record, in run order, the names of
// the nodes they compute.
class RecordingEngineFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        doc = newDocument();
    }
    // Makes op record its node's name in `order`.
    void record(Quelcom* node) {
        stepOf(node)->order = &order;
        stepOf(node)->orderMutex = &orderMutex;
    }
    std::vector<std::string> takeOrder() {
        std::lock_guard lock(orderMutex);
        return std::exchange(order, {});
    }

    Ref<VXDocument> doc;
    std::mutex orderMutex;
    std::vector<std::string> order;
};

// Records the names of notifications about one object (or any).
class NoteRecorder {
public:
    NoteRecorder(std::vector<std::string> names, const Object* object) {
        for (auto& n : names)
            tokens_.push_back(NotificationCenter::defaultCenter().observe(n, object, [this](const Notification& note) {
                std::lock_guard lock(mutex_);
                seen_.push_back(note.name);
            }));
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
    std::vector<ObserverToken> tokens_;
};

}  // namespace enginetest
