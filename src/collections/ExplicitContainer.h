#pragma once
// A container edited directly (by the document, by bubbles and their aggregate containers) with
// undo, and archived with its content. The document's root "All" is one.
#include "collections/Container.h"

namespace vx {

class ExplicitContainer : public Container {
    VX_OBJECT(ExplicitContainer)
public:
    ExplicitContainer();
    ~ExplicitContainer() override;

    // Each registers its inverse before changing the list: adding undoes by removing at the
    // former count, inserting by removing at the index, removing by inserting the node back.
    void addObject(Quelcom* node) override;
    void insertObject(Quelcom* node, size_t index) override;
    void removeObjectAtIndex(size_t index) override;

    // Empties the content (each member is told it is no longer used here; those drawn here lose
    // their drawing container), then deletes the node.
    void deleteQuelcom() override { deleteQuelcomNoUpdate(); }
    void deleteQuelcomNoUpdate() override;
    // Whether the node is marked for a forced update.
    bool updateContents() const noexcept { return forcedUpdate(); }

    // The node frame, then the content list. In a partial archive only the members inside the
    // scope are written.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
};

}  // namespace vx
