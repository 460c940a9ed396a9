#pragma once

namespace vx {

// Enters every class of the core layer in the class registry and registers its named methods
// (idempotent; call at start-up after registerPlatformClasses).
void registerCoreClasses();

}  // namespace vx
