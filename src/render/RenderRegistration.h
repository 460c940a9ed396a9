#pragma once

namespace vx {

// Enters the classes of the render layer in the class registry (idempotent), after the engine's.
void registerRenderClasses();

}  // namespace vx
