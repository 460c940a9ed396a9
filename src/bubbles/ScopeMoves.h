#pragma once
// Moving nodes between drawing containers, as the document does it (moveQuelcom:toScope: and
// moveQuelcom:toScope:lazilyWhenNotFrom:). With a document the full move is the document's;
// without one (a scope not yet attached) the same move is made on the containers directly.
namespace vx {

class DocumentHooks;
class Quelcom;

// Nothing when `container` is already the node's father; otherwise the father drops the node,
// the father becomes `container` and `container` adds it (none only takes the node out).
void moveQuelcom(DocumentHooks* doc, Quelcom* node, Quelcom* container);
// Nothing when `container` is the node's father; a full move when the node's father is `from`;
// otherwise `container` merely lists the node (once), which keeps its father.
void moveQuelcomLazily(DocumentHooks* doc, Quelcom* node, Quelcom* container, Quelcom* from);

}  // namespace vx
