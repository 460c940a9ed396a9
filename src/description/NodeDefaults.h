#pragma once
// What new nodes and operations hold, to leave out of a description the fields that still hold it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "description/DescriptionJson.h"
#include "platform/Ref.h"

namespace vx {
class Class;
class Quelcom;
}  // namespace vx

namespace vx::description {

struct NodeDefaults {
    uint32_t flavour = 0;                       // of a new operation
    std::vector<std::string> keys;              // the operand keys of a new operation
    std::vector<uint8_t> dataRepresentation;    // of a new node without operation
};

// New instances made once per class and let go with the cache.
class NodeDefaultsCache {
public:
    NodeDefaultsCache();
    ~NodeDefaultsCache();
    // None for a class that cannot be made.
    const NodeDefaults* of(const Class& operationClass);
    const NodeDefaults* ofNode(const Class& nodeClass);

private:
    std::unordered_map<const Class*, std::unique_ptr<NodeDefaults>> operations_;
    std::unordered_map<const Class*, std::unique_ptr<NodeDefaults>> nodes_;
    std::vector<Ref<Quelcom>> keep_;
};

// The settings of a new document, as JSON.
const Json& defaultSettingsJson();

}  // namespace vx::description
