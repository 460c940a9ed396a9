/*
 * Makes a sample instance of a class and records what it holds before anything has changed it.
 * Both lookups try their map first, then create, cast and store the result, and keep_ holds on to
 * the sampled nodes as long as the cache lives. The default settings come from a document made and
 * closed for that purpose.
 */
#include "description/NodeDefaults.h"

#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "description/ValueJson.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"

namespace vx::description {

NodeDefaultsCache::NodeDefaultsCache() = default;
NodeDefaultsCache::~NodeDefaultsCache() = default;

const NodeDefaults* NodeDefaultsCache::of(const Class& operationClass) {
    auto it = operations_.find(&operationClass);
    // A stored null counts as a hit, so a class that gave nothing is not tried again.
    if (it != operations_.end()) return it->second.get();
    std::unique_ptr<NodeDefaults> d;
    if (operationClass.canCreate()) {
        Ref<Object> o = operationClass.create();
        if (auto* op = as<Operation>(o.get())) {
            Ref<Quelcom> node = op->initWithRepresentant(nullptr);
            d = std::make_unique<NodeDefaults>();
            d->flavour = op->flavor();
            d->keys = op->keys();
            keep_.push_back(node);
        }
    }
    // The map owns the defaults through a unique_ptr, so the returned pointer survives later
    // insertions and ends with the cache.
    return (operations_[&operationClass] = std::move(d)).get();
}

const NodeDefaults* NodeDefaultsCache::ofNode(const Class& nodeClass) {
    auto it = nodes_.find(&nodeClass);
    if (it != nodes_.end()) return it->second.get();
    std::unique_ptr<NodeDefaults> d;
    if (nodeClass.canCreate()) {
        Ref<Object> o = nodeClass.create();
        if (auto* node = as<Quelcom>(o.get())) {
            d = std::make_unique<NodeDefaults>();
            d->dataRepresentation = node->dataRepresentation();
            keep_.push_back(Ref<Quelcom>(node));
        }
    }
    return (nodes_[&nodeClass] = std::move(d)).get();
}

const Json& defaultSettingsJson() {
    // Built on the first call; later calls return the same object.
    static const Json defaults = [] {
        Ref<VXDocument> doc = make<VXDocument>();
        Json out = Json::object();
        NoNodeLinks links;  // settings hold no nodes
        for (const auto& entry : *doc->docSettings())
            if (auto* key = as<String>(entry.key.get())) out[key->utf8()] = objectToJson(entry.value.get(), links);
        doc->close();
        return out;
    }();
    return defaults;
}

}  // namespace vx::description
