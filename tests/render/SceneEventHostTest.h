#pragma once
// A stand-in for the interface layer's control node: a node whose operation carries the
// "Attributes" operand, registered as the control class for scene events, and a probe computed
// from it that records every event value it sees (through the control's indirection).
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/Operation.h"
#include "core/Quelcom.h"
#include "platform/Class.h"
#include "platform/String.h"
#include "render/SceneEvents.h"
#include "values/Data.h"

namespace vxtest {

class TestControl : public vx::Quelcom {
public:
    static const vx::Class& staticClass() {
        static const vx::Class c("SceneTestControl", &vx::Quelcom::staticClass(), 0, &vx::makeObject<TestControl>);
        return c;
    }
    const vx::Class& isa() const override { return staticClass(); }
};

class TestControlOp : public vx::Operation {
public:
    static const vx::Class& staticClass() {
        static const vx::Class c("SceneTestControlOp", &vx::Operation::staticClass(), 0, &vx::makeObject<TestControlOp>);
        return c;
    }
    const vx::Class& isa() const override { return staticClass(); }
    vx::Ref<vx::Quelcom> initWithRepresentant(vx::Quelcom* node) override {
        vx::Ref<vx::Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"Scene", "Attributes"});
        return rep;
    }
    const vx::Class& expectedResult() const override { return TestControl::staticClass(); }
    uint32_t performOperation() override { return 0; }
};

// Records the event under "In" at each computation.
class EventProbe : public vx::Operation {
public:
    static const vx::Class& staticClass() {
        static const vx::Class c("SceneTestEventProbe", &vx::Operation::staticClass(), 0, &vx::makeObject<EventProbe>);
        return c;
    }
    const vx::Class& isa() const override { return staticClass(); }
    vx::Ref<vx::Quelcom> initWithRepresentant(vx::Quelcom* node) override {
        vx::Ref<vx::Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"In"});
        return rep;
    }
    uint32_t performOperation() override {
        vx::Quelcom* in = operandForKey("In");
        vx::Quelcom* event = in ? in->resolveIndirection() : nullptr;
        std::lock_guard lock(mutex_);
        if (auto* d = vx::as<vx::Data>(event)) events_.push_back(vx::Ref<vx::Data>(d));
        changed_.notify_all();
        return 2;
    }
    // Waits until `n` events have come (false after 30 s).
    bool waitForEvents(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= n; });
    }
    std::vector<vx::Ref<vx::Data>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<vx::Ref<vx::Data>> events_;
};

inline void registerTestControls() {
    vx::SceneEventHosts::setControlTest([](vx::Quelcom* q) { return q && q->isKindOf(TestControl::staticClass()); });
}

// The "EVENT", "X POSITION", ... of an event as texts, and its hit zones as (name, count) pairs.
inline std::string entry(vx::Data& event, const char* key) {
    vx::Ref<vx::String> s;
    return vx::Data::readStringFromData(event.valueForKey(key), s) && s ? s->utf8() : std::string("<none>");
}

}  // namespace vxtest
