#pragma once
// What the document asks of its root container (an ExplicitContainer, made by class name in a
// higher layer): ordered members it adds, inserts and counts. Removal is Quelcom::removeObject.
// The container class derives from it as well as from its node class.
#include <cstddef>

namespace vx {

class Quelcom;

class ContainerAccess {
public:
    virtual ~ContainerAccess() = default;
    virtual size_t count() const = 0;
    // None when the index is not below the count.
    virtual Quelcom* objertAtIndex(size_t index) const = 0;
    // Each tells the node isUsedIn: the container.
    virtual void addObject(Quelcom* node) = 0;
    virtual void insertObject(Quelcom* node, size_t index) = 0;
};

}  // namespace vx
