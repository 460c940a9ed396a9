/*
 * Copies the state of one node into a plain struct and renders that struct as a line of text or as
 * JSON. readNodeState is the step that touches the node; statusText and stateJson work from the
 * copy, so they can run after the node has moved on. Both take the flag words from the same table.
 */
#include "description/NodeState.h"

#include <utility>

#include "core/Operation.h"
#include "core/Quelcom.h"
#include "description/NodeForms.h"
#include "platform/Class.h"

namespace vx::description {

namespace {

using Bit = Quelcom::Bit;

// The bits an author can read something from, with the words the tool prints for them.
constexpr std::pair<uint32_t, const char*> kFlagWords[] = {
    {Bit::regular, "regular"},          {Bit::notUpdatable, "notUpdatable"}, {Bit::changed, "changed"},
    {Bit::updated, "updated"},          {Bit::forceUpdate, "forceUpdate"},   {Bit::alwaysUpdate, "alwaysUpdate"},
    {Bit::initFlag, "computed"},        {Bit::beingUpdated, "beingUpdated"}, {Bit::traced, "traced"},
    {Bit::invalidLoop, "invalidLoop"},
};

}  // namespace

NodeState readNodeState(const Quelcom& node, const NodeLinks& links) {
    NodeState s;
    s.className = node.isa().name();
    if (const Operation* op = node.operation()) {
        s.operation = op->isa().name();
        s.operationStatus = op->status();
    }
    // Class, operation, flags and update count describe the node itself, while the value comes
    // from the end of its alias chain. Without a resolved node, the node stands for itself.
    const Quelcom* valueNode = node.resolveIndirection();
    if (!valueNode) valueNode = &node;
    // With no form for the class the value stays null, and valueText falls back to the tag
    // description, as it also does for an empty list or an object.
    if (const ValueForm* form = valueFormFor(valueNode->isa())) s.value = form->describe(*valueNode, links);
    // Numbers as they read back (the node's own text rounds them), texts as they are.
    if (s.value.is_string())
        s.valueText = s.value.get<std::string>();
    else if (s.value.is_number() || (s.value.is_array() && !s.value.empty()))
        s.valueText = s.value.dump();
    else
        s.valueText = valueNode->tagDescription();
    s.usable = !node.isNotUsable();
    s.flags = node.flagWord();
    s.updates = node.updateCount();
    return s;
}

// The words come in table order, and set bits without an entry there are passed over.
std::vector<std::string> flagNames(uint32_t flags) {
    std::vector<std::string> out;
    for (const auto& [bit, word] : kFlagWords)
        if (flags & bit) out.emplace_back(word);
    return out;
}

// One update reads "1 update", while 0 or 2 take the plural.
std::string statusText(const NodeState& s) {
    std::string out = s.usable ? "usable" : "not usable";
    out += ", " + std::to_string(s.updates) + (s.updates == 1 ? " update" : " updates");
    for (const std::string& f : flagNames(s.flags)) out += " " + f;
    if (s.operationStatus) out += ", operation status " + std::to_string(s.operationStatus);
    return out;
}

Json stateJson(const NodeState& s) {
    Json j = Json::object();
    j["class"] = s.className;
    if (!s.operation.empty()) j["operation"] = s.operation;
    // A class without a value form still gets a "value" here, as its text.
    j["value"] = s.value.is_null() ? Json(s.valueText) : s.value;
    j["usable"] = s.usable;
    j["flags"] = flagNames(s.flags);
    j["updates"] = s.updates;
    if (s.operationStatus) j["status"] = s.operationStatus;
    return j;
}

}  // namespace vx::description
