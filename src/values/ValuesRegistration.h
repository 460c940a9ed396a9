#pragma once

namespace vx {

// Enters every class of the values layer in the class registry and registers its named queries
// (idempotent; call at start-up after the core's registration).
void registerValueClasses();

}  // namespace vx
