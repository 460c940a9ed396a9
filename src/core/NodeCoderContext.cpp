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
    // Every node of the depot began its reading: those read only in part are among them too.
    const std::vector<Ref<Quelcom>> begun = std::move(begun_);
    begun_.clear();
    depot_.clear();
    for (const Ref<Quelcom>& n : begun)
        guard("Discarding a node read", [&] {
            n->detachQuelcom();
            n->dropHeldNodes();
        });
}

void NodeCoderContext::setScope(const NodeSet* members) {
    hasScope_ = members != nullptr;
    scope_ = members ? *members : NodeSet();
}

}  // namespace vx
