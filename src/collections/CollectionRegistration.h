#pragma once

namespace vx {

// Enters every class of the collections layer in the class registry ("Container",
// "ExplicitContainer") and registers their named queries (idempotent; after registerCoreClasses).
void registerCollectionClasses();

}  // namespace vx
