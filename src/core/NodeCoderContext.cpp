#include "core/NodeCoderContext.h"

#include <algorithm>
#include <typeinfo>

#include "core/Quelcom.h"
#include "platform/Log.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

NodeCoderContext::~NodeCoderContext() = default;

namespace {
// Asked once or more per node coded: the exact type is compared first, the cast is for others.
NodeCoderContext* nodeContext(CoderContext* c) noexcept {
    if (!c) return nullptr;
    if (typeid(*c) == typeid(NodeCoderContext)) return static_cast<NodeCoderContext*>(c);
    return dynamic_cast<NodeCoderContext*>(c);
}
}  // namespace

NodeCoderContext* NodeCoderContext::of(const TypedArchiver& coder) noexcept { return nodeContext(coder.context()); }

NodeCoderContext* NodeCoderContext::of(const TypedUnarchiver& coder) noexcept { return nodeContext(coder.context()); }

void NodeCoderContext::addToRepository(const Class& c) {
    if (std::find(repository_.begin(), repository_.end(), &c) == repository_.end()) repository_.push_back(&c);
}

void NodeCoderContext::addToDepot(Quelcom* node) {
    if (node) depot_.emplace_back(node);
}

void NodeCoderContext::clearDepot() noexcept {
    depot_.clear();
    begun_.clear();
}

void NodeCoderContext::beginReading(Quelcom* node) {
    if (node) begun_.emplace_back(node);
}

void NodeCoderContext::discardDepot() {
    const std::vector<Ref<Quelcom>> nodes = std::move(depot_);
    const std::vector<Ref<Quelcom>> begun = std::move(begun_);
    depot_.clear();
    begun_.clear();
    auto discard = [](Quelcom* n) {
        n->detachQuelcom();
        n->dropHeldNodes();
    };
    for (const Ref<Quelcom>& n : nodes) guard("Discarding a node read", [&] { discard(n.get()); });
    // Those the read left half-way hold links too: their users, operation and couples.
    NodeSet whole;
    for (const Ref<Quelcom>& n : nodes) whole.insert(n.get());
    for (const Ref<Quelcom>& n : begun)
        if (!whole.contains(n.get())) guard("Discarding a node read in part", [&] { discard(n.get()); });
}

void NodeCoderContext::setScope(const NodeSet* members) {
    hasScope_ = members != nullptr;
    scope_ = members ? *members : NodeSet();
}

}  // namespace vx
