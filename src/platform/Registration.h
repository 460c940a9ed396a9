#pragma once

namespace vx {

// Enters every class of the platform layer in the class registry (idempotent).
void registerPlatformClasses();

}  // namespace vx
