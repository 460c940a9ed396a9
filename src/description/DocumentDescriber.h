#pragma once
// The description of a document: its mode, the settings that differ from a new document's, and
// its nodes in a fixed order (the scopes from the root scope down, each bubble followed by its
// elements, then every other node of the document). What the document makes by itself is left
// out: the root container and root scope, the bubbles' aggregate containers, diagram vignettes,
// and the interface nodes and extra outputs, which are described inside their owner's entry.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "description/DescriptionJson.h"

namespace vx {
class Quelcom;
class VXDocument;
}

namespace vx::description {

struct DescribeResult {
    Json description;
    // Things the description could not hold (a reference to a node it cannot name).
    std::vector<std::string> notes;
};

// Reads the document: run it while no pass runs (hold the document's updateLock). `fileMode` is
// the mode the document's file gave, described instead of the document's own: a pass that
// switches the immediate update (mode bit 128) changes the document's mode after the load.
DescribeResult describeDocument(VXDocument& doc, std::optional<int32_t> fileMode = std::nullopt);

// True when the document's description is `expected` (its "notes" aside, which are no part of a
// document), as firstDifference finds it. The entries are made and compared one at a time, so
// the whole description is never held, and the walk stops at the first that differs. Same
// conditions as describeDocument.
bool describesAs(VXDocument& doc, const Json& expected, std::optional<int32_t> fileMode = std::nullopt);

// The identifier a description gives each node it names, the aggregate containers of bubbles
// ("bubble.$aggregate") included. Same conditions as describeDocument.
std::unordered_map<const Quelcom*, std::string> describedIdentifiers(VXDocument& doc);

// The first place where two descriptions differ ("" when they are equal), as a JSON pointer.
std::string firstDifference(const Json& a, const Json& b);

}  // namespace vx::description
