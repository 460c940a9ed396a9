/*
 * Turns mouse activity into dictionary values and hands them to the control that hosts a scene
 * view. For a press, countHitZones tallies the picked nodes per zone and mousePressEvent embeds
 * the tally; drags and releases carry just a name, a position and a code. retrieveControl finds
 * the receiver with callbacks kept in a process-wide registry, and deliver starts a document
 * update with the event attached to it.
 */
#include "render/SceneEvents.h"

#include <mutex>

#include "collections/Container.h"
#include "core/VXDocument.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/String.h"
#include "values/Data.h"

namespace vx {
namespace {

// The mutex covers both callbacks, so a reader gets a test and a pairing that were registered
// together.
struct Registry {
    std::mutex mutex;
    SceneEventHosts::ControlTest test;
    SceneEventHosts::PairedControl paired;
};
Registry& registry() {
    // Built on first use, which lets other static initialisers register callbacks whatever the
    // order of initialisation.
    static Registry r;
    return r;
}

// Keys and values are two parallel arrays matched by index, so callers must pass both lists in the
// same order and of the same length.
Ref<Data> eventWith(std::initializer_list<const char*> keys, std::vector<Ref<Object>> values) {
    auto k = make<MutableArray>();
    for (const char* key : keys) k->addObject(str(key));
    auto v = make<MutableArray>(std::move(values));
    auto d = make<MutableDictionary>();
    d->setObject(k, "Keys");
    d->setObject(v, "Values");
    return Data::dataWithDictionary(*d);
}

// Always six decimals: 12.5 becomes "12.500000".
Ref<Object> position(float v) { return str(formatC("%f", double(v))); }

// Each zone of the dictionary, by name.
template <class F>
void forEachZone(Object* sensitive, F&& f) {
    // This reference is held during the whole walk because the arrays below are used through raw
    // pointers.
    Ref<Data> zones = Data::readFromData(sensitive);
    if (!zones) return;
    Array* keys = Data::keysOf(zones->myDic());
    Array* values = Data::valuesOf(zones->myDic());
    if (!keys || !values) return;
    // The shorter array bounds the walk, and an entry whose key is not a string or whose value is
    // not a container is skipped.
    for (size_t i = 0; i < keys->count() && i < values->count(); ++i) {
        auto* name = as<String>(keys->objectAtIndex(i));
        auto* zone = as<Container>(values->objectAtIndex(i));
        if (name && zone) f(name->utf8(), *zone);
    }
}

}  // namespace

std::vector<HitZoneCount> countHitZones(Object* sensitive, std::span<Quelcom* const> hits) {
    std::vector<HitZoneCount> counts;
    forEachZone(sensitive, [&](const std::string& name, const Container& zone) {
        int n = 0;
        // A node held by two zones counts in both, and a node listed twice in `hits` counts twice;
        // null hits are ignored.
        for (Quelcom* hit : hits)
            if (hit && zone.containsRecursively(hit)) ++n;
        if (n > 0) counts.push_back({name, n});
    });
    return counts;
}

bool zonesHoldNodes(Object* sensitive) {
    bool any = false;
    forEachZone(sensitive, [&](const std::string&, const Container& zone) { any = any || zone.count() > 0; });
    return any;
}

Ref<Data> mousePressEvent(const std::vector<HitZoneCount>& zones, float x, float y) {
    // Zones {A, 2} and {B, 1} give the names [A, B] and the counts ["2", "1"], as texts. With no
    // zone hit, both arrays are empty but the "MOUSE DOWN" entry is still present.
    auto names = make<MutableArray>();
    auto counts = make<MutableArray>();
    for (const HitZoneCount& z : zones) {
        names->addObject(str(z.zone));
        counts->addObject(str(formatC("%d", z.count)));
    }
    auto hitZones = make<MutableDictionary>();
    hitZones->setObject(names, "Keys");
    hitZones->setObject(counts, "Values");
    return eventWith({"EVENT", "MOUSE DOWN", "X POSITION", "Y POSITION", "EVENTCODE"},
                     {str("MOUSE DOWN"), hitZones, position(x), position(y), str("1")});
}

Ref<Data> mouseDragEvent(float x, float y) {
    return eventWith({"EVENT", "X POSITION", "Y POSITION", "EVENTCODE"},
                     {str("MOUSE DRAGGED"), position(x), position(y), str("2")});
}

Ref<Data> mouseUpEvent(float x, float y) {
    return eventWith({"EVENT", "X POSITION", "Y POSITION", "EVENTCODE"},
                     {str("MOUSE UP"), position(x), position(y), str("3")});
}

void SceneEventHosts::setControlTest(ControlTest test, PairedControl paired) {
    std::lock_guard lock(registry().mutex);
    registry().test = std::move(test);
    registry().paired = std::move(paired);
}

Quelcom* SceneEventHosts::retrieveControl(Quelcom* counterpart) {
    ControlTest test;
    PairedControl paired;
    {
        // The callbacks are copied so that they run without the lock; one that called
        // setControlTest while it was held would deadlock.
        std::lock_guard lock(registry().mutex);
        test = registry().test;
        paired = registry().paired;
    }
    Quelcom* found = nullptr;
    if (counterpart && test) {
        for (Quelcom* node : counterpart->builtOnMeTraverseBulles()) {
            if (!test(node)) continue;
            if (found) log("VXSceneView retrievingNIBSingle : Several candidates !");
            found = node;
        }
    }
    if (!found) {
        log("VXSceneView retrievingNIBSingle : No candidate !");
        return nullptr;
    }
    // A pairing that returns null falls back to the control found.
    if (paired)
        if (Quelcom* pair = paired(found)) return pair;
    return found;
}

Quelcom* SceneEventHosts::attributesOf(Quelcom* control) {
    Operation* op = control ? control->operation() : nullptr;
    return op ? op->operandForKey("Attributes") : nullptr;
}

bool SceneEventHosts::deliver(Quelcom* control, Ref<Data> event) {
    auto* doc = control ? dynamic_cast<VXDocument*>(control->document()) : nullptr;
    if (!doc) return false;
    // Acquired before the indirection is changed, so that the event is not replaced under a
    // running update pass.
    doc->updateLock().acquire();
    control->setIndirection(event.get());
    std::vector<Quelcom*> users = control->builtOnMe();
    doc->propagatesUpdateWithChangedItems(users, false);
    return true;
}

}  // namespace vx
