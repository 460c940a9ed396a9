#pragma once
// Set-up of the clock tests: real documents (with the real root container and root scope), the
// test thread as the main thread of a pumped loop, and a probe operation that records what it
// sees each time it is computed, so that a test waits for passes instead of sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bubbles/BubbleRegistration.h"
#include "collections/ExplicitContainer.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "flow/ClockRegistration.h"
#include "flow/FlowRegistration.h"
#include "flow/Sequencer.h"
#include "flow/Timer.h"
#include "platform/Class.h"
#include "platform/ManualMainLoop.h"
#include "values/Parameter.h"
#include "values/ValuesTestSupport.h"

namespace clocktest {

using namespace vx;
using namespace std::chrono_literals;

// A failure guard only: waits end on their condition long before.
constexpr auto kPatience = std::chrono::seconds(30);

// Records the number "In" resolves to (NaN for anything else) and the node it resolves to each
// time it is computed, with a stamp from one counter shared by every probe (the order across
// probes); runs `onCompute` first when set.
class Probe : public Operation {
public:
    static std::atomic<uint64_t>& clock() {
        static std::atomic<uint64_t> c{0};
        return c;
    }

    static const Class& staticClass() {
        static const Class c("ClockTestProbe", &Operation::staticClass(), 0, &makeObject<Probe>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"In"});
        return rep;
    }
    bool indirection() const override { return false; }
    uint32_t performOperation() override {
        if (onCompute) onCompute();
        Quelcom* in = operandForKey("In");
        auto* p = as<Parameter>(static_cast<Object*>(in));
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(p ? p->value() : std::nanf(""));
            nodes_.push_back(in);
            stamps_.push_back(++clock());
        }
        changed_.notify_all();
        return result::kChanged;
    }

    std::vector<float> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<Quelcom*> nodes() const {
        std::lock_guard lock(mutex_);
        return nodes_;
    }
    std::vector<uint64_t> stamps() const {
        std::lock_guard lock(mutex_);
        return stamps_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    // Waits until `n` computations have been recorded.
    bool waitForCount(size_t n) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return seen_.size() >= n; });
    }
    // Waits until a computation recorded a value equal to `v` after the first `from` ones.
    bool waitForValue(float v, size_t from = 0) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            for (size_t i = from; i < seen_.size(); ++i)
                if (seen_[i] == v) return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<float> seen_;
    std::vector<Quelcom*> nodes_;
    std::vector<uint64_t> stamps_;

public:
    std::function<void()> onCompute;
};

inline void registerClockTestClasses() {
    static const bool done = [] {
        vxtest::registerValues();
        registerBubbleClasses();
        registerFlowClasses();
        registerClockClasses();
        Probe::staticClass();
        return true;
    }();
    (void)done;
}

// The test thread is the main thread; documents are made in player mode (no undo manager).
class ClockDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClockTestClasses();
        SharedParameters::setPlayerMode(true);
        doc = make<VXDocument>();
    }
    void TearDown() override {
        if (doc) doc->close();
        doc = nullptr;
        SharedParameters::setPlayerMode(false);
    }

    // A constant number of the document.
    Parameter* number(float v, const std::string& name = std::string()) { return number(*doc, v, name); }
    static Parameter* number(VXDocument& d, float v, const std::string& name = std::string()) {
        Ref<Parameter> p = Parameter::withValue(v);
        if (!name.empty()) p->setName(name);
        p->setDocument(&d);
        return p.get();
    }

    // A probe of the document computed from `in`.
    Probe* probe(Quelcom* in) { return probe(*doc, in); }
    static Probe* probe(VXDocument& d, Quelcom* in) {
        Ref<Quelcom> node = Operation::makeNode<Probe>();
        auto* op = static_cast<Probe*>(node->operation());
        if (in) op->connect(in, "In");
        node->setDocument(&d);
        return op;
    }

    // Runs a request and waits for its pass to end.
    void runPass(std::vector<Quelcom*> items, bool edited) { runPass(*doc, std::move(items), edited); }
    static void runPass(VXDocument& d, std::vector<Quelcom*> items, bool edited) {
        d.needsUpdateDueToChangedItems(items, edited);
        ASSERT_TRUE(d.engine().waitUntilIdle(kPatience));
    }

    ManualMainLoop mainLoop;
    Ref<VXDocument> doc;
};

}  // namespace clocktest
