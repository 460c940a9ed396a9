#pragma once
// What a node holds at the end of a pass, as the tool prints it and the player's inspector shows
// it: its value (in the description's form where its class has one), whether it is usable, its
// update state bits and how many times it was computed. Read it under the document's updateLock.
#include <cstdint>
#include <string>
#include <vector>

#include "description/DescriptionJson.h"

namespace vx {
class Quelcom;
}

namespace vx::description {

class NodeLinks;

struct NodeState {
    std::string className;
    std::string operation;  // the operation's class; empty for a constant
    std::string valueText;  // the value in words: numbers in the form that reads back
    Json value;             // the value in the description's form; null for a class without one
    bool usable = true;     // false for a computed node that is irregular, not computed yet or skipped
    uint32_t flags = 0;     // the update state bits, Quelcom::Bit
    uint32_t operationStatus = 0;
    uint32_t updates = 0;   // computations since the first one
};

// The node's state; its value is that of the node its alias chain ends at.
NodeState readNodeState(const Quelcom& node, const NodeLinks& links);

// The names of the update state bits that are set, lowest first ("regular", "updated", ...).
std::vector<std::string> flagNames(uint32_t flags);
// "usable, 3 updates, regular updated computed" (and the operation's status when not 0).
std::string statusText(const NodeState& state);
// {"class", "operation", "value", "usable", "flags", "updates", "status"}.
Json stateJson(const NodeState& state);

}  // namespace vx::description
