#pragma once
// Documents with broadcasts for the network tests and their peer program: a receiver whose result
// feeds a probe that records every number it shows, and a sender whose source a test sets.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/EngineRegistration.h"
#include "network/Broadcast.h"
#include "network/NetworkRegistration.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/Parameter.h"

namespace nettest {

using namespace vx;
using namespace std::chrono_literals;

// A failure guard only: waits end on their condition long before.
constexpr auto kPatience = std::chrono::seconds(30);

// Records the number its operand "In" shows each time it is computed; calls `onValue` with it.
class ValueProbe : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("NetTestProbe", &Operation::staticClass(), 0, &makeObject<ValueProbe>);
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
        Quelcom* in = operandForKey("In");
        Quelcom* shown = in ? in->resolveIndirection() : nullptr;
        auto* p = as<Parameter>(static_cast<Object*>(shown));
        if (!p) return result::kChanged;  // nothing received yet
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(p->value());
        }
        changed_.notify_all();
        if (onValue) onValue(p->value());
        return result::kChanged;
    }
    std::vector<float> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    bool waitForCount(size_t n, std::chrono::seconds patience = kPatience) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return seen_.size() >= n; });
    }
    bool waitForValue(float v) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            for (float s : seen_)
                if (s == v) return true;
            return false;
        });
    }
    std::function<void(float)> onValue;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<float> seen_;
};

inline void registerClasses() {
    registerEngineClasses();
    registerNetworkClasses();
    ValueProbe::staticClass();
}

// An "Attributes" dictionary: strings stay strings, numbers become parameters.
struct Attribute {
    std::string key;
    Ref<Object> value;
    Attribute(std::string k, const char* text) : key(std::move(k)), value(str(text)) {}
    Attribute(std::string k, std::string text) : key(std::move(k)), value(str(text)) {}
    Attribute(std::string k, float number) : key(std::move(k)), value(Parameter::withValue(number)) {}
};

inline Ref<Data> attributes(std::vector<Attribute> entries) {
    auto keys = make<MutableArray>();
    auto values = make<MutableArray>();
    for (Attribute& a : entries) {
        keys->addObject(str(a.key));
        values->addObject(a.value);
    }
    MutableDictionary d;
    d.setObject(values, "Values");
    d.setObject(keys, "Keys");
    return Data::dataWithDictionary(d);
}

// Runs a request and waits for its pass to end.
inline bool runPass(VXDocument& doc, std::vector<Quelcom*> items, bool edited) {
    doc.needsUpdateDueToChangedItems(items, edited);
    return doc.engine().waitUntilIdle(kPatience);
}

struct Receiver {
    Ref<Quelcom> node;
    Broadcast* op = nullptr;
    Data* attributes = nullptr;
    ValueProbe* probe = nullptr;
};

struct Sender {
    Ref<Quelcom> node;
    Broadcast* op = nullptr;
    Data* attributes = nullptr;
    Parameter* source = nullptr;
};

inline Ref<Quelcom> broadcastNode(VXDocument& doc, Ref<Data> attrs, Quelcom* source, Data*& attrsOut) {
    Ref<Quelcom> node = Operation::makeNode<Broadcast>();
    auto* op = static_cast<Broadcast*>(node->operation());
    attrs->setDocument(&doc);
    attrsOut = attrs.get();
    op->connect(attrs.get(), Broadcast::kAttributesKey);
    if (source) op->connect(source, Broadcast::kSourceKey);
    node->setDocument(&doc);
    return node;
}

// A receiver on the channel of `attrs`, armed by a first pass.
inline Receiver makeReceiver(VXDocument& doc, Ref<Data> attrs) {
    Receiver r;
    r.node = broadcastNode(doc, std::move(attrs), nullptr, r.attributes);
    r.op = static_cast<Broadcast*>(r.node->operation());
    Ref<Quelcom> probeNode = Operation::makeNode<ValueProbe>();
    r.probe = static_cast<ValueProbe*>(probeNode->operation());
    r.probe->connect(r.node.get(), "In");
    probeNode->setDocument(&doc);
    runPass(doc, {r.node.get()}, true);
    return r;
}

// A sender of a number on the channel of `attrs`, armed by a first pass (which sends `initial`).
inline Sender makeSender(VXDocument& doc, Ref<Data> attrs, float initial = 0.0f) {
    Sender s;
    Ref<Parameter> source = Parameter::withValue(initial);
    source->setDocument(&doc);
    s.source = source.get();
    s.node = broadcastNode(doc, std::move(attrs), source.get(), s.attributes);
    s.op = static_cast<Broadcast*>(s.node->operation());
    runPass(doc, {s.node.get()}, true);
    return s;
}

// Sets the source and runs the sender's pass, which sends it.
inline bool send(VXDocument& doc, Sender& s, float value) {
    if (!doc.engine().acquireUpdateLock(kPatience)) return false;
    s.source->setValue(value);
    s.source->setDateOfBirth(s.source->dateOfBirth() + 1000.0);
    Quelcom* items[1] = {s.node.get()};
    doc.propagatesUpdateWithChangedItems(items, false);
    return doc.engine().waitUntilIdle(kPatience);
}

}  // namespace nettest
