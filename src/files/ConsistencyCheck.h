#pragma once
// The check every load ends with: each node just read (or every user node when none was read) is
// compared with the places it says it has. Elements missing from their scope are added to it,
// stale container links are dropped and fathers that are not containers are cleared; the rest is
// only reported. Every finding is appended to the node's "LOG" property, and the logs of the
// nodes read are then gathered into the document's log.
#include <string>
#include <vector>

#include "core/Quelcom.h"

namespace vx {

class NodeCoderContext;
class Quelcom;
class VXDocument;

struct ConsistencyReport {
    struct Finding {
        Ref<Quelcom> node;
        std::string phrase;  // as logged into the node
        bool repaired = false;
    };
    std::vector<Finding> findings;
    // Nodes that claim a place in the document they do not have. They stay in the document.
    std::vector<Ref<Quelcom>> faulty;

    bool clean() const noexcept { return findings.empty(); }
    // One line per finding: the node's description, the phrase, and "(repaired)" where it was.
    std::string text() const;
};

// Checks the nodes of the context's depot (the user nodes of the document when it is empty),
// gathers the logs of the depot's nodes into the document's log and empties the depot.
// Run with the document's updateLock held: the repairs change links a pass reads.
ConsistencyReport checkConsistency(VXDocument& doc, NodeCoderContext& context);

}  // namespace vx
