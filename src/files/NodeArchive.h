#pragma once
// Archives of a set of nodes on their own (network packets, exports of a selection, tests): a
// list of the nodes as the root object, coded with a node coder context.
//
// Each node writes its users in full inside its own frame, so an archive that meets a long chain
// of users from its upstream end nests once per node. The list is therefore written users first
// (every node after the nodes that use it), which keeps the nesting flat whatever the graph.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"

namespace vx {

// The nodes reordered so that each comes after its users among them (ties keep the given order).
std::vector<Quelcom*> usersFirstOrder(const std::vector<Quelcom*>& nodes);

// Writes the nodes (users first). With a scope in `context`, links leaving it are dropped.
std::vector<uint8_t> archiveNodes(const std::vector<Quelcom*>& nodes, NodeCoderContext& context);

// Reads an archive written by archiveNodes: the nodes of its root list, in their written order;
// none with `error` set when the data is malformed. Every node read is also in context.depot().
std::vector<Ref<Quelcom>> unarchiveNodes(std::span<const uint8_t> data, NodeCoderContext& context,
                                         std::string* error = nullptr);

}  // namespace vx
