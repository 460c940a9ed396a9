#pragma once

namespace vx {

// Enters every class of the bubbles layer in the class registry ("Bulle", "RootBulle", "BubbleOp",
// "BulleContainer", "RoutingId", "InvisibleId", "Molasse"), after the collections it uses
// (idempotent).
//
// For the layers below (the document reader), the scope classes also answer by name:
//  - on "RootBulle", "rootBulleWithRoot:": Ref<Quelcom>(const std::vector<Quelcom*>& nodes);
//  - on "Bulle", "myElements", "operands", "results": std::vector<Quelcom*>(Quelcom& scope);
//  - on "Bulle", "checkConsistency": void(Quelcom& scope);
//  - on "Bulle" and "Container", "bundleContentsRecursively:": void(Quelcom& node, NodeSet& set).
void registerBubbleClasses();

}  // namespace vx
