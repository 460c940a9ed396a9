#pragma once
// Stand-ins for the layers above the core that nodes talk to: a document, a scope, a container,
// a bubble interface operation, a fork, a probing operation and a value node. Header-only so that
// the frame tests of tests/files use the same ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/CoreRegistration.h"
#include "core/DocumentHooks.h"
#include "core/ForkLoops.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace coretest {

using namespace vx;

// Registry, user list and edit flow of a document; records the calls nodes make.
class TestDocument : public DocumentHooks {
public:
    ~TestDocument() override { deleteAll(); }

    void addQuelcom(Quelcom* node) override {
        if (index.insert(node).second) registry.emplace_back(node);
    }
    void removeQuelcom(Quelcom* node) override {
        calls.push_back("removeQuelcom");
        if (index.erase(node) == 0) return;
        auto it = std::find_if(registry.rbegin(), registry.rend(), [&](const Ref<Quelcom>& q) { return q.get() == node; });
        registry.erase(std::next(it).base());
    }
    void removeUserQuelcom(Quelcom* node) override {
        calls.push_back("removeUserQuelcom");
        std::erase(userNodes, node);
    }
    void moveQuelcom(Quelcom* node, Quelcom* container) override {
        calls.push_back(container ? "moveQuelcom" : "moveQuelcom:none");
    }
    Quelcom* rootContainer() const override { return root; }
    Quelcom* rootScope() const override { return rootScopeNode; }
    UndoRecorder* undoRecorder() const override { return undo; }
    UpdateFlow& updateFlow() override { return flow; }

    bool holds(Quelcom* node) const { return index.count(node) != 0; }
    // Joins a node to this document (registry), as loading does.
    template <class N>
    N* adopt(Ref<N> node) {
        node->setDocument(this);
        return node.get();
    }
    void deleteAll() {
        while (!registry.empty()) {
            Ref<Quelcom> n = registry.back();
            n->deleteQuelcomNoUpdate();
            if (!registry.empty() && registry.back() == n) {
                index.erase(n.get());
                registry.pop_back();
            }
        }
        calls.clear();
    }

    std::vector<Ref<Quelcom>> registry;
    std::unordered_set<Quelcom*> index;
    std::vector<Quelcom*> userNodes;
    std::vector<std::string> calls;
    UpdateFlow flow;
    Quelcom* root = nullptr;
    Quelcom* rootScopeNode = nullptr;
    UndoRecorder* undo = nullptr;
};

// Records the inverses registered, for undo tests.
class RecordingUndo : public UndoRecorder {
public:
    void registerInverse(const Object*, std::string_view selector, const Object*, std::function<void()> inverse) override {
        selectors.emplace_back(selector);
        inverses.push_back(std::move(inverse));
    }
    std::vector<std::string> selectors;
    std::vector<std::function<void()>> inverses;
};

// A scope. Its class reads as "Bulle" without entering that name in the registry, so the real
// scope class of a later layer is never shadowed.
class TestScope : public Quelcom {
public:
    static const Class& staticClass() {
        static const Class& c = Class::placeholder("Bulle", 0, &Quelcom::staticClass());
        return c;
    }
    const Class& isa() const override { return exactBulle ? staticClass() : Quelcom::staticClass(); }
    void removeElement(Quelcom* element) override {
        removed.push_back(element);
        if (calls) calls->push_back("removeElement");
    }
    void cacheBullePrecedence() override { ++bullePrecedences; }

    bool exactBulle = true;
    std::vector<Quelcom*> removed;
    std::vector<std::string>* calls = nullptr;
    int bullePrecedences = 0;
};

// An ordered drawing list that keeps its members' container links.
class TestContainer : public Quelcom {
public:
    static const Class& staticClass() {
        static const Class c("CoreTestContainer", &Quelcom::staticClass(), 0, &makeObject<TestContainer>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    void addObject(Quelcom* m) {
        members.emplace_back(m);
        m->isUsedIn(this);
    }
    void removeObject(Quelcom* m) override {
        auto it = std::find_if(members.begin(), members.end(), [&](const Ref<Quelcom>& q) { return q.get() == m; });
        if (it == members.end()) return;
        Ref<Quelcom> keep = *it;
        members.erase(it);
        m->isNoLongerUsedIn(this);
    }
    std::vector<Ref<Quelcom>> members;
};

// A bubble interface node's operation: stands for its "Invisible" operand.
class TestInvisibleId : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("CoreTestInvisibleId", &Operation::staticClass(), 0, &makeObject<TestInvisibleId>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Invisible"});
        return rep;
    }
    TestInvisibleId() { setInvisibleId(); }
};

// An operation with any keys, a scripted answer and counters.
class ProbeOp : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("CoreTestProbe", &Operation::staticClass(), 0, &makeObject<ProbeOp>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }

    uint32_t performOperation() override {
        ++performed;
        if (order) order->push_back(representant()->nameText());
        if (compute) return compute(*this);
        return status() ? 1 : answer;
    }
    void updateDefinition() override {
        ++definitions;
        setStatus(statusToSet);
    }
    void willDie() override { ++died; }
    bool indirection() const override { return aliasing; }

    uint32_t answer = 2;
    uint32_t statusToSet = 0;
    bool aliasing = true;
    int performed = 0;
    int definitions = 0;
    int died = 0;
    std::vector<std::string>* order = nullptr;
    std::function<uint32_t(ProbeOp&)> compute;
};

// The loop bookkeeping of a fork, with the fork's keys; its outside operands are "Origin" and
// "Trigger" ("Alimentation" comes from inside the loop).
class TestFork : public Operation, public ForkLoops {
public:
    static const Class& staticClass() {
        static const Class c("CoreTestFork", &Operation::staticClass(), 1, &makeObject<TestFork>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        sets_.setForkNode(rep.get());
        initOperandsWithKeys({"Alimentation", "Origin", "Trigger"});
        rep->setAlwaysUpdate();
        return rep;
    }
    ForkLoops* asFork() noexcept override { return this; }
    const std::vector<Quelcom*>& externalOperands() override {
        outside_.clear();
        for (const char* k : {"Origin", "Trigger"})
            if (Quelcom* q = directOperandForKey(k)) outside_.push_back(q);
        return outside_;
    }
    uint32_t performOperation() override {
        ++performed;
        if (order) order->push_back(representant()->nameText());
        return answer;
    }

    const NodeSet& loopContent() const override { return sets_.loopContent(); }
    void addToLoopContent(std::span<Quelcom* const> nodes) override { sets_.addToLoopContent(nodes); }
    void invalidateLoopContent() override {
        ++invalidations;
        sets_.invalidateLoopContent();
    }
    const NodeSet& externalOperands() const override { return sets_.externalOperands(); }
    void setExternalOperands(const NodeSet* operands) override { sets_.setExternalOperands(operands); }
    void disengageExternalOperandsInside(const NodeSet& inside) override {
        sets_.disengageExternalOperandsInside(inside);
    }
    void forgetLoopNode(Quelcom* node) override { sets_.forgetLoopNode(node); }

    uint32_t answer = 0;
    int performed = 0;
    int invalidations = 0;
    std::vector<std::string>* order = nullptr;

private:
    LoopSets sets_;
    std::vector<Quelcom*> outside_;
};

// A fork that drops one operand of another node when a marking resets it (a user set that
// changes during the walk).
struct Dropper : TestFork {
    void invalidateLoopContent() override {
        TestFork::invalidateLoopContent();
        if (victim) std::exchange(victim, nullptr)->operation()->detachOperandIdenticalTo(source);
    }
    Quelcom* victim = nullptr;
    Quelcom* source = nullptr;
};

// A number node with an explicit value ("f") and a class version of its own.
class TestValue : public Quelcom {
public:
    static const Class& staticClass() {
        static const Class c("CoreTestValue", &Quelcom::staticClass(), 3, &makeObject<TestValue>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }

    Ref<Object> copy() const override {
        auto v = make<TestValue>();
        v->value = value;
        v->copyPropertiesFrom(*this);
        return v;
    }
    void encodeExplicitlyWithCoder(TypedArchiver& coder) const override { coder.encodeFloat(value); }
    void decodeExplicitlyWithCoder(TypedUnarchiver& coder) override { value = coder.decodeFloat(); }
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override { value = coder.decodeFloat(); }
    void encodeWithCoder(TypedArchiver& coder) const override {
        Quelcom::encodeWithCoder(coder);
        coder.encodeFloat(value);
    }
    // Versions before 1 had no field of their own: the value then comes from the explicit part.
    void initWithCoder(TypedUnarchiver& coder) override {
        Quelcom::initWithCoder(coder);
        resolved = resolveVersion(coder);
        if (resolved >= 1) value = coder.decodeFloat();
    }
    float value = 0.0f;
    int32_t resolved = -1;
};

inline void registerStandIns() {
    registerCoreClasses();
    TestContainer::staticClass();
    TestInvisibleId::staticClass();
    ProbeOp::staticClass();
    TestFork::staticClass();
    TestValue::staticClass();
}

// A node computed by a new operation of class Op, named `name`.
template <class Op>
Ref<Quelcom> makeComputed(const std::string& name, Op** opOut = nullptr) {
    Ref<Quelcom> n = Operation::makeNode<Op>();
    n->setName(name);
    if (opOut) *opOut = static_cast<Op*>(n->operation());
    return n;
}

// A probe with the given keys.
inline Ref<Quelcom> makeProbe(const std::string& name, std::initializer_list<std::string_view> keys,
                              ProbeOp** opOut = nullptr) {
    ProbeOp* op = nullptr;
    Ref<Quelcom> n = makeComputed<ProbeOp>(name, &op);
    op->initOperandsWithKeys(keys);
    if (opOut) *opOut = op;
    return n;
}

inline Ref<Quelcom> makeConstant(const std::string& name) {
    auto n = make<Quelcom>();
    n->setName(name);
    return n;
}

// Deletes the nodes it holds when it ends, which unlinks them (users and couples hold each other).
class Graph {
public:
    ~Graph() {
        for (auto& n : nodes) n->deleteQuelcomNoUpdate();
    }
    Quelcom* add(Ref<Quelcom> n) {
        nodes.push_back(n);
        return n.get();
    }
    std::vector<Ref<Quelcom>> nodes;
};

}  // namespace coretest
