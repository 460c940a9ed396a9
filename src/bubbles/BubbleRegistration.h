#pragma once

namespace vx {

// Enters every class of the bubbles layer in the class registry ("Bulle", "RootBulle", "BubbleOp",
// "BulleContainer", "RoutingId", "InvisibleId", "Molasse"), after the collections it uses
// (idempotent).
void registerBubbleClasses();

}  // namespace vx
