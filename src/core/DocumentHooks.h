#pragma once
// What nodes ask of the document they belong to. The document implements it; tests use stand-ins.
#include "core/UpdateFlow.h"

namespace vx {

class Quelcom;
class UndoRecorder;

class DocumentHooks {
public:
    virtual ~DocumentHooks() = default;

    // The registry (addQuelcom:, removeQuelcom:) and the user nodes (removeUserQuelcom:).
    virtual void addQuelcom(Quelcom* node) = 0;
    virtual void removeQuelcom(Quelcom* node) = 0;
    virtual void removeUserQuelcom(Quelcom* node) = 0;
    // moveQuelcom:toScope: — takes the node out of its drawing container and into `container`
    // (none: into no container).
    virtual void moveQuelcom(Quelcom* node, Quelcom* container) = 0;
    // addUserQuelcom: — makes the node a user node of the document (held by the root container).
    // Bubbles call it for the aggregate containers they make; stand-ins without user nodes ignore it.
    virtual void addUserQuelcom(Quelcom* node) { (void)node; }

    // The root container "All" and the root scope.
    virtual Quelcom* rootContainer() const = 0;
    virtual Quelcom* rootScope() const = 0;

    // None in the player: every registration then does nothing.
    virtual UndoRecorder* undoRecorder() const { return nullptr; }

    // The marking path, loop lists and edit flag of the update thread.
    virtual UpdateFlow& updateFlow() = 0;
};

}  // namespace vx
