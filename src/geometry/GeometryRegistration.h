#pragma once

namespace vx {

// Enters the classes of the geometry layer in the class registry, with their named queries and
// readers (idempotent).
void registerGeometryClasses();

}  // namespace vx
