#pragma once
// Mouse events of scene views as dictionary values, and their delivery to the interface control
// that hosts the view.
//
// A press, drag or release becomes a Data value (keys "EVENT", "X POSITION", ...) with the mouse
// position as "%f" texts, measured from the hosting control's bottom-left corner. A press also
// names the sensitive zones it hit: the "SENSITIVE" entry of the control's attributes maps zone
// names to containers, and every picked object inside a zone's container counts for that zone.
//
// Controls are nodes of the interface layer, which sits above this one: it registers which nodes
// are controls (SceneEventHosts::setControlClass) and how a control finds its pair. Until it does,
// no node is a control and events are not delivered (each press logs that no candidate was found).
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace vx {

class Class;
class Data;
class Object;
class Quelcom;

struct HitZoneCount {
    std::string zone;
    int count = 0;
};

// The zones of a "SENSITIVE" dictionary (its entries whose value is a container) that hold any
// of `hits` at some depth, in the dictionary's order, with the number of hits each holds.
std::vector<HitZoneCount> countHitZones(Object* sensitive, std::span<Quelcom* const> hits);
// Whether the zones hold any node at all (a pick is only worth making then).
bool zonesHoldNodes(Object* sensitive);

Ref<Data> mousePressEvent(const std::vector<HitZoneCount>& zones, float x, float y);
Ref<Data> mouseDragEvent(float x, float y);
Ref<Data> mouseUpEvent(float x, float y);

class SceneEventHosts {
public:
    // Whether a node is an interface control (the interface layer's control node class).
    using ControlTest = std::function<bool(Quelcom*)>;
    // A control's pair when it is not itself the responder (none: the control answers itself).
    using PairedControl = std::function<Quelcom*(Quelcom*)>;
    static void setControlTest(ControlTest test, PairedControl paired = {});

    // The control that hosts the scene node `counterpart`: among the nodes built on it across
    // bubbles, the control nodes; none logs "No candidate", several log "Several candidates" for
    // each further one and keep the last.
    static Quelcom* retrieveControl(Quelcom* counterpart);
    // The node under "Attributes" of the control's operation, or none.
    static Quelcom* attributesOf(Quelcom* control);
    // Hands the event to the graph: takes the control's document's update lock (waiting while a
    // pass runs), makes the event the control's indirection and starts an update from the nodes
    // built on the control; the update thread releases the lock at the end of that pass. False
    // when the control has no document.
    static bool deliver(Quelcom* control, Ref<Data> event);
};

}  // namespace vx
