#pragma once
// Archives of a set of nodes on their own (network packets, exports of a selection, tests): a
// list of the nodes as the root object, coded with a node coder context.
//
// A node is written in full where the archive first meets it: inside the frame of a node it uses
// (its users are written in full) or of a node that uses it (operands are conditional, and a
// conditional object that is written somewhere is written at its first spot). A chain of nodes
// therefore nests a few levels per node whatever the order of the list, and the reader's nesting
// limit bounds the length of the chains an archive can hold.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"

namespace vx {

// Writes the nodes in the given order. With a scope in `context`, links leaving it are dropped.
std::vector<uint8_t> archiveNodes(const std::vector<Quelcom*>& nodes, NodeCoderContext& context);

// Reads an archive written by archiveNodes: the nodes of its root list, in their written order;
// none with `error` set when the data is malformed. Every node read is also in context.depot().
std::vector<Ref<Quelcom>> unarchiveNodes(std::span<const uint8_t> data, NodeCoderContext& context,
                                         std::string* error = nullptr);

}  // namespace vx
