#pragma once
// Builds the graph a description gives into a new, empty document, the way an author would place
// it: every node a user node of the document and an element of its scope, containers filled,
// bubble interfaces made through the bubbles themselves, operands connected by key. Faults of the
// description (unknown fields, classes or operand keys, references to missing identifiers, values
// of the wrong kind, cycles that pass through no fork) are all collected, each at its JSON path;
// nothing is checked by running the graph.
#include <string>
#include <vector>

#include "description/DescriptionJson.h"

namespace vx {
class VXDocument;
}

namespace vx::description {

struct BuildResult {
    Errors errors;
    bool ok() const noexcept { return errors.empty(); }
};

// Call on the main thread with no pass running. When it fails the document holds part of the
// graph: close it and use nothing of it.
BuildResult buildDocument(const Json& description, VXDocument& doc);

}  // namespace vx::description
